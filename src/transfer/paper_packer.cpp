/*
 * Packs a folder into one file: a sh stub followed by a zip archive whose offsets count from the
 * start of the file. collect walks the tree with lstat into a sorted list of Items and sums the
 * sizes of regular files. ZipAssembler then runs one libarchive writer per Item through EntrySink,
 * which forwards the local header and data to OutputFile and keeps the central record; finish
 * appends the rebuilt central directory and end records. writeSelfExtractingArchive writes under
 * the partial name and renames at the end, PaperPacker runs it on a jthread and posts throttled
 * progress and the result back to its own thread, and zipEntryNames reads the names back from a
 * central directory.
 */
#include "paper_packer.h"

#include "platform/folder_copy.h"

#include "platform/file_use.h"
#include "platform/run_time_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>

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

// File data is read at most 1 MiB at a time; the first chunk also decides between store and
// deflate.
constexpr qint64 kChunk = 1 << 20;
// Small writes collect in a buffer of this size; a single write of this size or more bypasses it.
constexpr qsizetype kOutputBuffer = 1 << 20;
// Beyond these, offsets, sizes and the entry count go into zip64 records.
constexpr qint64 kMax32 = 0xFFFFFFFFLL;
// An entry count at or above 0xFFFF goes to zip64; the 16-bit field then holds 0xFFFF, which
// zipEntryNames takes as the zip64 marker.
constexpr qint64 kMax16 = 0xFFFF;
constexpr quint32 kUtf8NameFlag = 1u << 11;

// Thrown when a progress callback returns false. It derives from nothing, so handlers for
// RunTimeError or std::exception never take it; PaperPacker catches it by name.
struct Cancelled {};

[[noreturn]] void notAZip(const QString& path, const char* why) {
    throw RunTimeError(
        RunTimeError::FileAccess,
        QStringLiteral("%1 不是完整的 zip 档案（%2）").arg(path, QLatin1String(why)));
}

// A stateless decoder over the whole buffer: hasError afterwards reports any invalid sequence. An
// empty name counts as UTF-8.
bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decode(bytes);
    return !decode.hasError();
}

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// Bit 11 says "the name is UTF-8"; names that are not stay bytes without it.
quint32 withNameFlag(quint32 flags, const QByteArray& name) {
    // Pure ASCII names get the flag cleared, since they read the same either way: "a.txt" is
    // cleared, UTF-8 "论文.docx" is set, and GBK bytes that fail UTF-8 decoding are cleared.
    return isUtf8(name) && !isAscii(name) ? flags | kUtf8NameFlag : flags & ~kUtf8NameFlag;
}

// Must run straight after the failing call, before anything else can change errno.
RunTimeError lastErrno(const QByteArray& path) {
    return errnoError(errno, QFile::decodeName(path));
}

// Sole owner of the archive's descriptor. position_ counts every byte handed to write, buffered or
// not, so it is the file offset the next byte will get; ZipAssembler takes local header offsets
// from it.
class OutputFile {
public:
    explicit OutputFile(const QByteArray& path) : path_(path) {
        // O_TRUNC empties a partial file left by an earlier run; 0700 gives only the owner read,
        // write and execute rights, before the umask.
        fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        if (fd_ < 0)
            throw lastErrno(path);
        buffer_.reserve(kOutputBuffer);
    }
    // Closes without fsync and without throwing; this is the path taken when an exception unwinds.
    ~OutputFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    qint64 position() const { return position_; }

    void write(const char* data, qsizetype length) {
        // Buffered bytes are flushed first whenever the new data would overflow the buffer, so
        // bytes reach the file in call order.
        if (buffer_.size() + length > kOutputBuffer)
            flush();
        // A 2 MiB write flushes the buffer and then goes out directly. A write of exactly 1 MiB
        // into an empty buffer does not flush, which keeps the order since nothing is pending.
        if (length >= kOutputBuffer)
            writeAll(fd_, QByteArrayView(data, length), QFile::decodeName(path_));
        else
            buffer_.append(data, length);
        position_ += length;
    }

    // Everything on disk, descriptor closed.
    void finish() {
        flush();
        // fsync before close, so the rename that follows publishes complete data.
        if (::fsync(fd_) != 0)
            throw lastErrno(path_);
        const int fd = fd_;
        // Cleared before close, so the destructor never closes the descriptor a second time even
        // when close fails.
        fd_ = -1;
        if (::close(fd) != 0)
            throw lastErrno(path_);
    }

private:
    void flush() {
        writeAll(fd_, buffer_, QFile::decodeName(path_));
        buffer_.clear();
    }

    QByteArray path_;
    int fd_ = -1;
    QByteArray buffer_;
    qint64 position_ = 0;
};

// One thing to pack: its path on disk, its name in the archive, its lstat.
// Names are the bytes on disk: a name that is not UTF-8 (GBK from a Windows
// share, say) must neither be mangled nor merge with another.
struct Item {
    // The path on disk as bytes, for the system calls.
    QByteArray path;
    // The name inside the archive, rooted at the top folder's own name; folders end in '/', which
    // marks them as folders in a zip.
    QByteArray name;
    // From lstat, so a symbolic link is described as the link and not as its target.
    struct stat st;
};

// Depth-first and preorder: each folder comes before its contents, and children are sorted by byte
// value, so the order is the same on every run. total sums only regular files' sizes as lstat saw
// them. Any failed lstat, opendir or readdir throws.
void collect(const QByteArray& path, const QByteArray& name, std::vector<Item>& items,
             qint64& total) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        throw lastErrno(path);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return; // pipes, sockets, devices: nothing to keep, and reading could block
    items.push_back({path, S_ISDIR(st.st_mode) ? name + '/' : name, st});
    if (S_ISREG(st.st_mode))
        total += st.st_size;
    if (!S_ISDIR(st.st_mode))
        return;
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        throw lastErrno(path);
    std::vector<QByteArray> children;
    // readdir returns null both at the end and on error; only errno tells the two apart.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        // A result file's copy cut off by a crash is no part of the paper.
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            !isTemporaryCopy(e->d_name))
            children.emplace_back(e->d_name);
    }
    // Saved before closedir, which may change errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        throw errnoError(readError, QFile::decodeName(path));
    std::sort(children.begin(), children.end());
    for (const QByteArray& child : children)
        collect(path + '/' + child, name + '/' + child, items, total);
}

// Already-compressed data gains nothing from deflate and costs the most time:
// known signatures, else a byte histogram close to random.
bool looksCompressed(const char* data, qsizetype length) {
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
    // ISO base media files carry "ftyp" at offset 4; the length test keeps sliced(4, 4) in range.
    if (length >= 12 && head.sliced(4, 4) == QByteArrayView("ftyp")) // mp4, mov, heic
        return true;
    // Below 4 KiB with no known signature the buffer is deflated: a histogram that small says
    // little.
    if (length < 4096)
        return false;
    // Shannon entropy in bits per byte, at most 8. Bytes spread evenly over all 256 values give 8
    // and are stored; a 4096-byte buffer spread evenly over 128 values gives exactly 7 and is
    // deflated. An empty file is deflated.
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
    return entropy > 7.8;
}

// Little-endian readers and writers for zip fields; readers expect the caller to have checked the
// bounds.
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
void putLe64(QByteArray& b, qint64 v) {
    putLe32(b, quint32(quint64(v) & 0xFFFFFFFFu));
    putLe32(b, quint32(quint64(v) >> 32));
}
quint64 le64(const QByteArray& b, qsizetype at) {
    return quint64(le32(b, at)) | quint64(le32(b, at + 4)) << 32;
}
// Overwrites four bytes in place at `at`, low byte first.
void setLe32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Receives what libarchive writes for one entry: the local header and data go
// to the archive file, the one-entry central directory after it is kept.
struct EntrySink {
    EntrySink(OutputFile& file, const QByteArray& entryName) : out(file), name(entryName) {}
    OutputFile& out;
    const QByteArray& name;
    // Set by the first write that starts with the local header signature; later data that happens
    // to begin with it is passed through unchanged.
    bool headerSeen = false;
    // Set by add after finish_entry: whatever libarchive writes on close (its central record and
    // end record) goes to `central` and never reaches the file.
    bool entryDone = false;
    QByteArray central;
    // The exception caught in sinkWrite, rethrown by fail once libarchive has returned.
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
        if (!sink->headerSeen && length >= 8 && le32(QByteArray(bytes, 4), 0) == 0x04034b50) {
            // The local header comes whole in the entry's first write.
            sink->headerSeen = true;
            QByteArray header(bytes, qsizetype(length));
            // The flag word at offset 6 of the local header gets the same rule that centralRecord
            // applies, so both records agree.
            const quint32 flags = withNameFlag(le16(header, 6), sink->name);
            header[6] = char(flags & 0xFF);
            header[7] = char((flags >> 8) & 0xFF);
            sink->out.write(header.constData(), header.size());
            return la_ssize_t(length);
        }
        sink->out.write(bytes, qsizetype(length));
    } catch (const RunTimeError& e) { // never through libarchive's C frames
        sink->error = e;
        return -1;
    }
    return la_ssize_t(length);
}

// libarchive writes one archive per entry, so that each entry gets its own
// compression; the central directory is assembled here with file offsets.
class ZipAssembler {
public:
    explicit ZipAssembler(OutputFile& out) : out_(out) {}

    void add(const Item& item, const PackProgress& progress, qint64& done, qint64 total) {
        // Taken before anything of this entry is written, so it is where the entry's local header
        // starts.
        const qint64 localOffset = out_.position();
        int fd = -1;
        QByteArray head;
        qint64 size = 0;
        if (S_ISREG(item.st.st_mode)) {
            // O_NOFOLLOW: a path replaced by a symbolic link since collect's lstat fails to open
            // instead of being followed.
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
            // fstat on the open descriptor: mode, times and size describe the file actually read,
            // not collect's earlier lstat.
            if (::fstat(fd, &st) != 0)
                throw lastErrno(item.path);
            size = st.st_size;
            // Read once and reused as the first chunk, so the first MiB is read only once.
            head = readChunk(fd, item.path, std::min(size, kChunk));
        }

        EntrySink sink(out_, item.name);
        std::unique_ptr<struct archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                           &archive_write_free);
        struct archive* a = zip.get();
        const bool store = looksCompressed(head.constData(), head.size());
        // bytes_per_block 0 hands every write straight to sinkWrite unblocked, and
        // bytes_in_last_block 1 leaves the last block unpadded, so only zip bytes reach the file.
        if (archive_write_set_format_zip(a) != ARCHIVE_OK ||
            archive_write_set_format_option(a, "zip", "compression", store ? "store" : "deflate") !=
                ARCHIVE_OK ||
            archive_write_set_bytes_per_block(a, 0) != ARCHIVE_OK ||
            archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
            archive_write_open2(a, &sink, nullptr, sinkWrite, nullptr, nullptr) != ARCHIVE_OK)
            fail(a, sink, item);

        std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(
            archive_entry_new(), &archive_entry_free);
        struct archive_entry* e = entry.get();
        archive_entry_copy_stat(e, &st);
        archive_entry_copy_pathname(e, item.name.constData());
        // Folders and links carry no data.
        if (!S_ISREG(st.st_mode))
            archive_entry_set_size(e, 0);
        if (S_ISLNK(st.st_mode)) {
            std::array<char, PATH_MAX> target{};
            // readlink does not terminate the target, so its length n sizes the copy.
            const ssize_t n = ::readlink(item.path.constData(), target.data(), target.size());
            if (n < 0)
                throw lastErrno(item.path);
            archive_entry_copy_symlink(e, QByteArray(target.data(), n).constData());
        }
        if (archive_write_header(a, e) != ARCHIVE_OK)
            fail(a, sink, item);

        qint64 written = 0;
        // Exactly `size` bytes are written: 2.5 MiB goes out as 1, 1 and 0.5 MiB. Growth past the
        // fstat size is ignored.
        while (written < size) {
            const QByteArray chunk =
                written == 0 ? head : readChunk(fd, item.path, std::min(size - written, kChunk));
            // End of file before `size` bytes means the file shrank while it was being packed.
            if (chunk.isEmpty())
                throw RunTimeError(
                    RunTimeError::FileAccess,
                    QStringLiteral("打包时文件被改动：%1").arg(QFile::decodeName(item.path)));
            if (archive_write_data(a, chunk.constData(), size_t(chunk.size())) < 0)
                fail(a, sink, item);
            written += chunk.size();
            done += chunk.size();
            // Checked after every chunk; false throws Cancelled.
            if (progress && !progress(done, total))
                throw Cancelled{};
        }
        if (archive_write_finish_entry(a) != ARCHIVE_OK)
            fail(a, sink, item);
        // Between finish_entry and close: close writes libarchive's central directory, which must
        // be caught and not written to the file.
        sink.entryDone = true;
        if (archive_write_close(a) != ARCHIVE_OK)
            fail(a, sink, item);
        directory_.append(centralRecord(sink.central, localOffset, item));
        ++entries_;
    }

    // The central directory and its end records, with offsets into the
    // file; zip64 end records when the count or an offset needs them.
    void finish() {
        // The offset of the central directory in the whole file, stub included.
        const qint64 start = out_.position();
        out_.write(directory_.constData(), directory_.size());
        const qint64 size = directory_.size();
        const qint64 entries = qint64(entries_);
        // 70000 entries or a directory starting past 4 GiB gives zip64, with marker values in the
        // classic fields.
        const bool zip64 = entries >= kMax16 || start >= kMax32 || size >= kMax32;
        QByteArray end;
        if (zip64) {
            // Where the zip64 end record starts; the locator points here.
            const qint64 record = out_.position();
            putLe32(end, 0x06064b50);
            // 44 is the 56-byte record minus its signature and this size field.
            putLe64(end, 44); // size of the rest of this record
            putLe16(end, 45); // made by: zip64
            putLe16(end, 45); // needed to extract
            putLe32(end, 0);  // this disk
            putLe32(end, 0);  // disk of the central directory
            putLe64(end, entries);
            putLe64(end, entries);
            putLe64(end, size);
            putLe64(end, start);
            putLe32(end, 0x07064b50); // locator
            putLe32(end, 0);
            putLe64(end, record);
            putLe32(end, 1); // disks in all
        }
        putLe32(end, 0x06054b50);
        putLe16(end, 0); // this disk
        putLe16(end, 0); // disk of the central directory
        // min() puts the all-ones marker into a field whenever the real value reaches it; readers
        // then take the zip64 value.
        putLe16(end, quint32(std::min(entries, kMax16)));
        putLe16(end, quint32(std::min(entries, kMax16)));
        putLe32(end, quint32(std::min(size, kMax32)));
        putLe32(end, quint32(std::min(start, kMax32)));
        putLe16(end, 0); // comment length
        out_.write(end.constData(), end.size());
    }

private:
    // Retries reads interrupted by signals and stops early at end of file; the result is truncated
    // to what was read, so a length of 0 gives an empty array.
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

    // The sink's stored error comes first, since it is the real write failure; otherwise
    // libarchive's errno is mapped, and DeviceIo is used when it has none.
    [[noreturn]] static void fail(struct archive* a, const EntrySink& sink, const Item& item) {
        if (sink.error)
            throw *sink.error;
        const int err = archive_errno(a);
        const QString what = QStringLiteral("%1: %2").arg(
            QFile::decodeName(item.path), QString::fromLocal8Bit(archive_error_string(a)));
        throw RunTimeError(err > 0 ? numberForErrno(err) : RunTimeError::DeviceIo, what);
    }

    // libarchive's record of the entry, pointed at where its local header
    // really is (in a zip64 extra field beyond 4 GiB), with the name flag
    // that fits the name's bytes.
    static QByteArray centralRecord(const QByteArray& written, qint64 localOffset,
                                    const Item& item) {
        constexpr qsizetype kFixed = 46;
        const auto broken = [&item] {
            return RunTimeError(RunTimeError::DeviceIo,
                                QStringLiteral("打包失败：%1").arg(QFile::decodeName(item.path)));
        };
        if (written.size() < kFixed || le32(written, 0) != 0x02014b50)
            throw broken();
        const qsizetype nameLength = le16(written, 28);
        const qsizetype extraLength = le16(written, 30);
        const qsizetype commentLength = le16(written, 32);
        if (kFixed + nameLength + extraLength + commentLength > written.size())
            throw broken();
        QByteArray fixed = written.left(kFixed);
        const QByteArray name = written.mid(kFixed, nameLength);
        QByteArray extra = written.mid(kFixed + nameLength, extraLength);
        const QByteArray comment = written.mid(kFixed + nameLength + extraLength, commentLength);
        const quint32 flags = withNameFlag(le16(fixed, 8), item.name);
        fixed[8] = char(flags & 0xFF);
        fixed[9] = char((flags >> 8) & 0xFF);
        if (localOffset < kMax32) {
            setLe32(fixed, 42, quint32(localOffset));
        } else {
            // 0xFFFFFFFF tells readers to take the offset from the zip64 extra field.
            setLe32(fixed, 42, 0xFFFFFFFFu);
            // Version 4.5 is needed to extract zip64.
            fixed[6] = 45; // needed to extract: zip64
            fixed[7] = 0;
            // The offset follows the sizes already in the zip64 field, or
            // starts a field of its own.
            QByteArray rebuilt;
            bool placed = false;
            // Walks the extra data as id, length and data. The offset is appended to the first
            // zip64 field (id 1), after any sizes it already holds, and every other field is
            // copied as it is.
            for (qsizetype at = 0; at + 4 <= extra.size();) {
                const quint32 id = le16(extra, at);
                const qsizetype length = le16(extra, at + 2);
                QByteArray data = extra.mid(at + 4, length);
                if (id == 0x0001 && !placed) {
                    putLe64(data, localOffset);
                    placed = true;
                }
                putLe16(rebuilt, id);
                putLe16(rebuilt, quint32(data.size()));
                rebuilt += data;
                at += 4 + length;
            }
            // No zip64 field was present: a new 8-byte field carries only the offset.
            if (!placed) {
                putLe16(rebuilt, 0x0001);
                putLe16(rebuilt, 8);
                putLe64(rebuilt, localOffset);
            }
            extra = rebuilt;
            // The extra length at offset 30 must match the rebuilt fields.
            fixed[30] = char(extra.size() & 0xFF);
            fixed[31] = char((extra.size() >> 8) & 0xFF);
        }
        return fixed + name + extra + comment;
    }

    OutputFile& out_;
    QByteArray directory_;
    std::size_t entries_ = 0;
};

} // namespace

void writeSelfExtractingArchive(const QString& sourceFolder, const QString& archivePath,
                                const PackProgress& progress) {
    const QByteArray finalPath = QFile::encodeName(archivePath);
    const QByteArray partialPath = QFile::encodeName(partialName(archivePath));
    // A missing old archive is fine; any other unlink failure stops before any work is done.
    if (::unlink(finalPath.constData()) != 0 && errno != ENOENT)
        throw lastErrno(finalPath);

    // Made absolute and cleaned, so the last component is the folder's own name even for "." or a
    // trailing slash: "/home/s/2023001/" gives entries under "2023001/".
    const QString cleanSource = QDir::cleanPath(QFileInfo(sourceFolder).absoluteFilePath());
    std::vector<Item> items;
    qint64 total = 0;
    const QByteArray top = QFile::encodeName(cleanSource);
    collect(top, top.mid(top.lastIndexOf('/') + 1), items, total);
    // lstat describes a source that is a symbolic link as the link, so it is refused with ENOTDIR
    // too.
    if (items.empty() || !S_ISDIR(items.front().st.st_mode))
        throw errnoError(ENOTDIR, sourceFolder);

    try {
        OutputFile out(partialPath);
        // The stub without its terminating NUL; the zip's offsets then count from the first byte
        // of the script.
        out.write(kStub, qsizetype(sizeof(kStub) - 1));
        ZipAssembler zip(out);
        qint64 done = 0;
        // A report with done 0 before any data lets a cancel stop the run before the first entry.
        if (progress && !progress(done, total))
            throw Cancelled{};
        for (const Item& item : items)
            zip.add(item, progress, done, total);
        zip.finish();
        out.finish();
        if (::rename(partialPath.constData(), finalPath.constData()) != 0)
            throw lastErrno(finalPath);
        // Syncs the folder so the rename itself survives a crash.
        syncFolderOf(QFile::decodeName(finalPath));
    } catch (...) {
        ::unlink(partialPath.constData());
        throw;
    }
}

struct PaperPacker::Impl {
    std::jthread worker;
    // Touched only on the packer's own thread.
    bool running = false;
};

PaperPacker::PaperPacker(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

PaperPacker::~PaperPacker() {
    if (d->worker.joinable()) {
        // The stop request makes `report` return false, so the worker throws Cancelled and posts
        // nothing; join waits until the partial file is deleted.
        d->worker.request_stop();
        d->worker.join();
    }
}

bool PaperPacker::running() const {
    return d->running;
}

bool PaperPacker::start(const QString& sourceFolder, const QString& archivePath) {
    if (d->running)
        return false;
    // Set before the thread starts, so a second start returns false at once.
    d->running = true;
    d->worker = std::jthread([this, sourceFolder, archivePath](std::stop_token stop) {
        constexpr qint64 kInterval = 50;
        QElapsedTimer clock;
        clock.start();
        // Starts one interval back, so the very first call reports.
        qint64 lastReport = -kInterval;
        const auto report = [&](qint64 done, qint64 total) {
            if (stop.stop_requested())
                return false;
            // At most one report per 50 ms, but done == total always passes, so the last report
            // arrives; with total 0 the first call already passes.
            if (clock.elapsed() - lastReport >= kInterval || done == total) {
                lastReport = clock.elapsed();
                // Queued to this object's thread, with done and total copied into the call.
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
        // A stop that arrives after the pack has ended also suppresses `finished`.
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, ok, number, error] {
                // Runs on the packer's thread once the worker has posted its last call; joining
                // waits for that thread to end before running is cleared, ready for the next
                // start.
                d->worker.join();
                d->running = false;
                Q_EMIT finished(ok, number, error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

QList<QByteArray> zipEntryNames(const QString& archivePath) {
    QFile f(archivePath);
    if (!f.open(QIODevice::ReadOnly))
        throw errnoError(f.error() == QFile::OpenError ? ENOENT : EIO, archivePath);
    const qint64 fileSize = f.size();
    // The end record is in the last 22 bytes plus a comment of up to 64 KiB.
    const qint64 tailStart = std::max<qint64>(0, fileSize - (22 + 0xFFFF));
    f.seek(tailStart);
    const QByteArray tail = f.readAll();
    // Searches backwards from the last place a record could start, so the record nearest the end
    // wins; the 'P' test skips most bytes cheaply.
    qsizetype at = tail.size() - 22;
    while (at >= 0 && !(tail.at(at) == 'P' && le32(tail, at) == 0x06054b50))
        --at;
    if (at < 0)
        notAZip(archivePath, "no end record");
    // Entry count at 10, directory size at 12, directory offset at 16 of the end record.
    quint64 entries = le16(tail, at + 10);
    quint64 size = le32(tail, at + 12);
    quint64 start = le32(tail, at + 16);
    if (entries == quint64(kMax16) || size == quint64(kMax32) || start == quint64(kMax32)) {
        // The 20-byte locator sits directly before the end record; its 8-byte field at offset 8,
        // that is at - 12, gives the position of the zip64 end record.
        if (at < 20 || le32(tail, at - 20) != 0x07064b50)
            notAZip(archivePath, "no zip64 locator");
        f.seek(qint64(le64(tail, at - 12)));
        // The fixed 56 bytes hold the count at 32, the size at 40 and the offset at 48.
        const QByteArray record = f.read(56);
        if (record.size() < 56 || le32(record, 0) != 0x06064b50)
            notAZip(archivePath, "no zip64 end record");
        entries = le64(record, 32);
        size = le64(record, 40);
        start = le64(record, 48);
    }
    if (start + size > quint64(fileSize))
        notAZip(archivePath, "directory beyond the end");
    f.seek(qint64(start));
    const QByteArray directory = f.read(qint64(size));
    QList<QByteArray> names;
    qsizetype pos = 0;
    // Walks exactly `entries` records, checking each signature and length against the bytes that
    // were read.
    for (quint64 i = 0; i < entries; ++i) {
        if (pos + 46 > directory.size() || le32(directory, pos) != 0x02014b50)
            notAZip(archivePath, "broken directory");
        const qsizetype nameLength = le16(directory, pos + 28);
        const qsizetype rest = nameLength + le16(directory, pos + 30) + le16(directory, pos + 32);
        if (pos + 46 + rest > directory.size())
            notAZip(archivePath, "broken directory");
        // Names are returned as the stored bytes, undecoded.
        names << directory.mid(pos + 46, nameLength);
        pos += 46 + rest;
    }
    return names;
}

} // namespace lumora
