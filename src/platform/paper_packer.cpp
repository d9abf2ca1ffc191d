/*
 * Packs a folder into one file: a shell script followed by a zip archive. The packing runs on a
 * worker thread for the UI. writeSelfExtractingArchive first collects every entry with lstat in
 * sorted order, then writes the stub and hands each item to ZipAssembler. ZipAssembler has
 * libarchive encode each entry as its own throwaway archive through EntrySink, keeps that entry's
 * central record with its offset corrected, and writes the combined central directory and end
 * record last. Output goes through OutputFile to a partial name, which replaces the final path
 * only after fsync. PaperPacker starts the worker, throttles progress to the UI thread with queued
 * calls, and reports the outcome through finished.
 */
#include "paper_packer.h"

#include "file_use.h"
#include "run_time_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumora {

namespace {

// Extracts the zip behind it with whatever unpacker the machine has. The
// shell must stop at "exit" before the binary part starts.
constexpr char kStub[] = R"(#!/bin/sh
# Paper archive: this script followed by a zip archive of the paper folder.
# Unpacks into the current folder, or the folder given: sh ARCHIVE [FOLDER]
self=$0
case $self in -*) self=./$self ;; esac
dest=${1:-.}
mkdir -p -- "$dest" || exit 1
# Names in the archive are UTF-8: unpack them as such in any locale.
case ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} in
*[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
*) LC_ALL=C.UTF-8; export LC_ALL ;;
esac
if command -v unzip >/dev/null 2>&1; then
    unzip -q -o "$self" -d "$dest"
elif command -v bsdtar >/dev/null 2>&1; then
    bsdtar -x -f "$self" -C "$dest"
elif command -v python3 >/dev/null 2>&1; then
    python3 -m zipfile -e "$self" "$dest"
else
    echo "$0: unzip, bsdtar or python3 is needed to unpack" >&2
    exit 127
fi
exit $?
)";

// The read size for file data; the first chunk also decides between store and deflate.
constexpr qint64 kChunk = 1 << 20;
constexpr qsizetype kOutputBuffer = 1 << 20;
// Without zip64 extensions, offsets and the entry count are 32 and 16 bits.
constexpr qint64 kMaxOffset = 0xFFFFFFFELL;
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr int kTooLarge = 6; // overflow

// Thrown through the packing when progress returns false; only the worker catches it, and it then
// reports nothing.
struct Cancelled {};

[[noreturn]] void tooLarge() {
    throw RunTimeError(
        kTooLarge,
        QStringLiteral("试卷文件夹太大，无法打包（不能达到 4 GB 或超过 65535 个文件）。"));
}

RunTimeError lastErrno(const QByteArray& path) {
    return errnoError(errno, QFile::decodeName(path));
}

// A buffered writer that counts every byte handed to it, so position() is the archive offset even
// while data still sits in the buffer; ZipAssembler takes its header offsets from it.
class OutputFile {
public:
    explicit OutputFile(const QByteArray& path) : path_(path) {
        // O_TRUNC overwrites a partial file left from an earlier run; mode 0700 lets the archive
        // run as a script.
        fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        if (fd_ < 0)
            throw lastErrno(path);
        buffer_.reserve(kOutputBuffer);
    }
    ~OutputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    qint64 position() const { return position_; }

    // Example: with 900 KiB buffered, a 200 KiB write flushes first and is then buffered; a write
    // of 1 MiB or more goes straight to the descriptor after the flush, so order is kept.
    void write(const char* data, qsizetype length) {
        if (buffer_.size() + length > kOutputBuffer)
            flush();
        if (length >= kOutputBuffer)
            writeAll(data, length);
        else
            buffer_.append(data, length);
        position_ += length;
    }

    // Everything on disk, descriptor closed.
    void finish() {
        flush();
        // fsync before close, so the bytes are on disk before the rename makes them visible under
        // the final name.
        if (::fsync(fd_) != 0)
            throw lastErrno(path_);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw lastErrno(path_);
    }

private:
    void flush() {
        writeAll(buffer_.constData(), buffer_.size());
        buffer_.clear();
    }
    void writeAll(const char* data, qsizetype length) {
        while (length > 0) {
            const ssize_t n = ::write(fd_, data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw lastErrno(path_);
            data += n;
            length -= n;
        }
    }

    QByteArray path_;
    int fd_ = -1;
    QByteArray buffer_;
    qint64 position_ = 0;
};

// One thing to pack: its path on disk, its name in the archive, its lstat.
struct Item {
    QByteArray path;
    QString name;
    // The lstat result, so a link describes the link itself; add refreshes it with fstat for
    // regular files.
    struct stat st;
};

// Depth first, with each parent before its children and children sorted by their raw name bytes,
// so the same tree always gives the same entry order. Folder names get a trailing slash, which is
// how zip marks a folder.
void collect(const QByteArray& path, const QString& name, std::vector<Item>& items, qint64& total) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        throw lastErrno(path);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return; // pipes, sockets, devices: nothing to keep, and reading could block
    // Checked before each addition, so at most 65535 items are collected.
    if (items.size() >= kMaxEntries)
        tooLarge();
    items.push_back({path, S_ISDIR(st.st_mode) ? name + u'/' : name, st});
    // total is the progress target: the bytes of regular files only.
    if (S_ISREG(st.st_mode))
        total += st.st_size;
    if (!S_ISDIR(st.st_mode))
        return;
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        throw lastErrno(path);
    std::vector<QByteArray> children;
    // Cleared first, because readdir returns null both at the end and on an error.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            children.emplace_back(e->d_name);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        throw errnoError(readError, QFile::decodeName(path));
    // Sorted so that the entry order does not depend on the file system's listing order.
    std::sort(children.begin(), children.end());
    for (const QByteArray& child : children)
        collect(path + '/' + child, name + u'/' + QFile::decodeName(child), items, total);
}

// Already-compressed data gains nothing from deflate and costs the most time:
// known signatures, else a byte histogram close to random.
bool looksCompressed(const char* data, qsizetype length) {
    // Matched only against the start of the first chunk.
    static const std::array<QByteArrayView, 12> signatures{QByteArrayView("PK\x03\x04", 4),
                                                           QByteArrayView("\x89PNG", 4),
                                                           QByteArrayView("\xFF\xD8\xFF", 3),
                                                           QByteArrayView("GIF8", 4),
                                                           QByteArrayView("\x1F\x8B", 2),
                                                           QByteArrayView("BZh", 3),
                                                           QByteArrayView("\xFD"
                                                                          "7zXZ",
                                                                          5),
                                                           QByteArrayView("7z\xBC\xAF\x27\x1C", 6),
                                                           QByteArrayView("Rar!\x1A\x07", 6),
                                                           QByteArrayView("\x28\xB5\x2F\xFD", 4),
                                                           QByteArrayView("OggS", 4),
                                                           QByteArrayView("ID3", 3)};
    const QByteArrayView head(data, length);
    for (const QByteArrayView& s : signatures) {
        if (head.startsWith(s))
            return true;
    }
    if (length >= 12 && head.sliced(4, 4) == QByteArrayView("ftyp")) // mp4, mov, heic
        return true;
    // Below 4 KiB the histogram says too little, so small files are deflated unless a signature
    // matched.
    if (length < 4096)
        return false;
    std::array<qint64, 256> counts{};
    for (qsizetype i = 0; i < length; ++i)
        ++counts[static_cast<unsigned char>(data[i])];
    double entropy = 0;
    for (const qint64 c : counts) {
        if (c == 0)
            continue;
        const double p = double(c) / double(length);
        entropy -= p * std::log2(p);
    }
    // Shannon entropy in bits per byte, 8 at most; above 7.8 the data is taken as already
    // compressed and stored.
    return entropy > 7.8;
}

// Zip keeps every number little-endian; these helpers read, append and overwrite such fields.
quint32 le16(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}
quint32 le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
void putLe16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void putLe32(QByteArray& b, quint32 v) {
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}
void setLe32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Receives what libarchive writes for one entry: the local header and data go
// to the archive file, the one-entry central directory after it is kept.
struct EntrySink {
    explicit EntrySink(OutputFile& file) : out(file) {}
    OutputFile& out;
    // Set after finish_entry, so what libarchive writes on close (the central record and its end
    // record) lands in central instead of the file.
    bool entryDone = false;
    QByteArray central;
    // A failure of the output file, kept here because the exception must not cross libarchive;
    // fail rethrows it.
    std::optional<RunTimeError> error;
};

la_ssize_t sinkWrite(struct archive*, void* client, const void* buffer, size_t length) {
    auto* sink = static_cast<EntrySink*>(client);
    const auto* bytes = static_cast<const char*>(buffer);
    if (sink->entryDone) {
        sink->central.append(bytes, qsizetype(length));
        return la_ssize_t(length);
    }
    try {
        sink->out.write(bytes, qsizetype(length));
    } catch (const RunTimeError& e) { // never through libarchive's C frames
        sink->error = e;
        // -1 makes libarchive's call return an error, and fail() then rethrows the kept exception.
        return -1;
    }
    return la_ssize_t(length);
}

// libarchive writes one archive per entry, so that each entry gets its own
// compression; the central directory is assembled here with file offsets.
class ZipAssembler {
public:
    explicit ZipAssembler(OutputFile& out) : out_(out) {}

    // done and total feed progress; localOffset is where this entry's local header starts in the
    // whole file.
    void add(const Item& item, const PackProgress& progress, qint64& done, qint64 total) {
        const qint64 localOffset = out_.position();
        // A local header must start within 32-bit range; finish checks the end of the directory.
        if (localOffset > kMaxOffset)
            tooLarge();
        int fd = -1;
        QByteArray head;
        qint64 size = 0;
        if (S_ISREG(item.st.st_mode)) {
            // The item was lstat'ed as a regular file; O_NOFOLLOW makes a link swapped in since
            // then fail.
            fd = ::open(item.path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                throw lastErrno(item.path);
        }
        const auto closeFd = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        struct stat st = item.st;
        if (fd >= 0) {
            // The size is taken from the open file, so a file that changed since collect is packed
            // as it is now.
            if (::fstat(fd, &st) != 0)
                throw lastErrno(item.path);
            size = st.st_size;
            head = readChunk(fd, item.path, std::min(size, kChunk));
        }

        EntrySink sink(out_);
        std::unique_ptr<struct archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                           &archive_write_free);
        struct archive* a = zip.get();
        // Decided per entry; an empty head (folders, links, empty files) matches no signature and
        // is deflated.
        const bool store = looksCompressed(head.constData(), head.size());
        // Zero bytes per block writes through unblocked, and one byte in the last block adds no
        // padding, so the file holds exactly the zip bytes.
        if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
            archive_write_set_format_option(a, "zip", "compression", store ? "store" : "deflate") !=
                ARCHIVE_OK ||
            archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8") != ARCHIVE_OK ||
            archive_write_set_bytes_per_block(a, 0) != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
            archive_write_open2(a, &sink, nullptr, sinkWrite, nullptr, nullptr) != ARCHIVE_OK)
            fail(a, sink, item);

        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        struct archive_entry* e = entry.get();
        archive_entry_copy_stat(e, &st);
        // Stored as UTF-8, matching the hdrcharset option and the stub's locale setting.
        archive_entry_update_pathname_utf8(e, item.name.toUtf8().constData());
        // Folders and links carry no data.
        if (!S_ISREG(st.st_mode))
            archive_entry_set_size(e, 0);
        if (S_ISLNK(st.st_mode)) {
            std::array<char, PATH_MAX> target{};
            // readlink does not terminate the text, so n gives its length.
            const ssize_t n = ::readlink(item.path.constData(), target.data(), target.size());
            if (n < 0)
                throw lastErrno(item.path);
            archive_entry_update_symlink_utf8(
                e, QFile::decodeName(QByteArray(target.data(), n)).toUtf8().constData());
        }
        if (archive_write_header(a, e) != ARCHIVE_OK)
            fail(a, sink, item);

        qint64 written = 0;
        while (written < size) {
            // The first chunk is the head that was already read.
            const QByteArray chunk =
                written == 0 ? head : readChunk(fd, item.path, std::min(size - written, kChunk));
            // An empty chunk before size bytes were read means the file shrank during packing.
            if (chunk.isEmpty())
                throw RunTimeError(
                    RunTimeError::FileAccess,
                    QStringLiteral("打包时文件被改动：%1").arg(QFile::decodeName(item.path)));
            if (archive_write_data(a, chunk.constData(), size_t(chunk.size())) < 0)
                fail(a, sink, item);
            written += chunk.size();
            done += chunk.size();
            // A false return cancels; Cancelled unwinds to the worker, and the catch in
            // writeSelfExtractingArchive removes the partial file.
            if (progress && !progress(done, total))
                throw Cancelled{};
        }
        if (archive_write_finish_entry(a) != ARCHIVE_OK)
            fail(a, sink, item);
        sink.entryDone = true;
        if (archive_write_close(a) != ARCHIVE_OK)
            fail(a, sink, item);
        // Appended only after the entry was fully written, so directory_ and entries_ always
        // match.
        directory_.append(centralRecord(sink.central, localOffset, item));
        ++entries_;
    }

    // The central directory and its end record, with offsets into the file.
    void finish() {
        // The directory starts where the data of the last entry ended.
        const qint64 start = out_.position();
        if (start + directory_.size() > kMaxOffset || entries_ > kMaxEntries)
            tooLarge();
        out_.write(directory_.constData(), directory_.size());
        QByteArray end;
        putLe32(end, 0x06054b50);
        putLe16(end, 0); // this disk
        putLe16(end, 0); // disk of the central directory
        // One disk, so the entries on this disk and the total are the same count.
        putLe16(end, quint32(entries_));
        putLe16(end, quint32(entries_));
        putLe32(end, quint32(directory_.size()));
        // Counted from the start of the file, stub included, like the local offsets.
        putLe32(end, quint32(start));
        putLe16(end, 0); // comment length
        out_.write(end.constData(), end.size());
    }

private:
    // Reads up to length bytes, fewer only at the end of the file.
    static QByteArray readChunk(int fd, const QByteArray& path, qint64 length) {
        QByteArray chunk(length, Qt::Uninitialized);
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::read(fd, chunk.data() + got, size_t(length - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw lastErrno(path);
            if (n == 0)
                break;
            got += n;
        }
        chunk.truncate(got);
        return chunk;
    }

    [[noreturn]] static void fail(struct archive* a, const EntrySink& sink, const Item& item) {
        if (sink.error)
            throw *sink.error;
        const int err = archive_errno(a);
        const QString what = QStringLiteral("%1: %2").arg(
            QFile::decodeName(item.path), QString::fromLocal8Bit(archive_error_string(a)));
        // A libarchive error that has an errno keeps its number; otherwise it becomes an
        // input/output error.
        throw RunTimeError(err > 0 ? numberForErrno(err) : RunTimeError::DeviceIo, what);
    }

    // libarchive's record of the entry, pointed at where its local header
    // really is.
    static QByteArray centralRecord(const QByteArray& written, qint64 localOffset,
                                    const Item& item) {
        // 46 is the fixed size of a zip central directory record; offsets 28, 30 and 32 hold the
        // lengths of its name, extra field and comment, and offset 42 holds the local header
        // offset.
        constexpr qsizetype kFixed = 46;
        if (written.size() < kFixed || le32(written, 0) != 0x02014b50)
            throw RunTimeError(RunTimeError::DeviceIo,
                               QStringLiteral("打包失败：%1").arg(QFile::decodeName(item.path)));
        const qsizetype length = kFixed + le16(written, 28) + le16(written, 30) + le16(written, 32);
        if (length > written.size())
            throw RunTimeError(RunTimeError::DeviceIo,
                               QStringLiteral("打包失败：%1").arg(QFile::decodeName(item.path)));
        QByteArray record = written.left(length);
        // libarchive's offset counts from the start of its one-entry archive; it is replaced by
        // the entry's offset in the whole file.
        setLe32(record, 42, quint32(localOffset));
        return record;
    }

    OutputFile& out_;
    QByteArray directory_;
    std::size_t entries_ = 0;
};

// Best effort: it makes the rename last after a power cut, and errors are ignored.
void syncFolderOf(const QByteArray& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void writeSelfExtractingArchive(const QString& sourceFolder, const QString& archivePath,
                                const PackProgress& progress) {
    const QByteArray finalPath = QFile::encodeName(archivePath);
    const QByteArray partialPath = QFile::encodeName(partialName(archivePath));
    // The old archive is removed first, so a failed run leaves nothing under the final name.
    if (::unlink(finalPath.constData()) != 0 && errno != ENOENT)
        throw lastErrno(finalPath);

    const QString cleanSource = QDir::cleanPath(QFileInfo(sourceFolder).absoluteFilePath());
    std::vector<Item> items;
    qint64 total = 0;
    // The top folder's own name is the root of every entry name.
    collect(QFile::encodeName(cleanSource), QFileInfo(cleanSource).fileName(), items, total);
    // A source that is a file or a link is collected as one non-folder item and refused.
    if (items.empty() || !S_ISDIR(items.front().st.st_mode))
        throw errnoError(ENOTDIR, sourceFolder);

    try {
        OutputFile out(partialPath);
        // sizeof minus the terminating zero; the stub ends with the newline after "exit $?", where
        // the zip starts.
        out.write(kStub, qsizetype(sizeof(kStub) - 1));
        ZipAssembler zip(out);
        qint64 done = 0;
        // A first report at zero; cancellation can also stop here before anything is packed.
        if (progress && !progress(done, total))
            throw Cancelled{};
        for (const Item& item : items)
            zip.add(item, progress, done, total);
        zip.finish();
        out.finish();
        if (::rename(partialPath.constData(), finalPath.constData()) != 0)
            throw lastErrno(finalPath);
        syncFolderOf(finalPath);
    } catch (...) {
        ::unlink(partialPath.constData());
        throw;
    }
}

struct PaperPacker::Impl {
    // Progress checks the jthread's stop token; running is read and written only on the object's
    // thread.
    std::jthread worker;
    bool running = false;
};

PaperPacker::PaperPacker(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

// request_stop makes the next progress call return false, so the packing throws Cancelled and the
// join does not wait for the whole archive.
PaperPacker::~PaperPacker() {
    if (d->worker.joinable()) {
        d->worker.request_stop();
        d->worker.join();
    }
}

bool PaperPacker::running() const {
    return d->running;
}

// Returns false while a packing runs; running goes back to false only in the queued completion
// call.
bool PaperPacker::start(const QString& sourceFolder, const QString& archivePath) {
    if (d->running)
        return false;
    d->running = true;
    d->worker = std::jthread([this, sourceFolder, archivePath](std::stop_token stop) {
        constexpr qint64 kInterval = 50;
        QElapsedTimer clock;
        clock.start();
        // Starts one interval back, so the first report goes out at once.
        qint64 lastReport = -kInterval;
        const auto report = [&](qint64 done, qint64 total) {
            if (stop.stop_requested())
                return false;
            // At most one report per 50 ms, plus the one where done equals total.
            if (clock.elapsed() - lastReport >= kInterval || done == total) {
                lastReport = clock.elapsed();
                // Queued to the object's thread, with done and total copied into the call.
                QMetaObject::invokeMethod(
                    this, [this, done, total] { Q_EMIT progress(done, total); },
                    Qt::QueuedConnection);
            }
            return true;
        };
        bool ok = true;
        int number = 0;
        QString error;
        try {
            writeSelfExtractingArchive(sourceFolder, archivePath, report);
        } catch (const RunTimeError& e) {
            ok = false;
            number = e.number();
            error = e.description();
        } catch (const std::exception& e) {
            ok = false;
            number = RunTimeError::DeviceIo;
            error = QString::fromLocal8Bit(e.what());
        } catch (const Cancelled&) {
            return;
        }
        // No finished once a stop was requested, since the destructor is then joining.
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, ok, number, error] {
                // Runs on the object's thread after the worker posted it and is ending, so the
                // join is brief and the next start finds no thread left running.
                d->worker.join();
                d->running = false;
                Q_EMIT finished(ok, number, error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

// True for a regular, executable file that is either an ELF binary for this machine or a script
// whose interpreter exists.
bool archiverRunsHere(const QString& rarExe) {
    const QByteArray path = QFile::encodeName(rarExe);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.constData(), X_OK) != 0)
        return false;
    auto head = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(256) : QByteArray();
    };
    const QByteArray start = head(rarExe);
    if (start.startsWith("\x7F"
                         "ELF")) {
        // Class, byte order and machine must be those of this program.
        const QByteArray self = head(QStringLiteral("/proc/self/exe"));
        // ELF bytes 4 and 5 hold class and byte order, and bytes 18 and 19 the machine field.
        constexpr qsizetype kMachine = 18;
        return start.size() > kMachine + 1 && self.size() > kMachine + 1 &&
               start.mid(4, 2) == self.mid(4, 2) && start.mid(kMachine, 2) == self.mid(kMachine, 2);
    }
    if (start.startsWith("#!")) {
        // The interpreter is the first word after "#!", taken from the first 256 bytes.
        const QByteArray line = start.mid(2).split('\n').constFirst().simplified();
        const QByteArray interpreter = line.split(' ').constFirst();
        return interpreter.startsWith('/') && ::access(interpreter.constData(), X_OK) == 0;
    }
    return false;
}

} // namespace lumora
