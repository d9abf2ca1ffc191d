/*
 * Builds and writes the three notice files. lines() puts together a headline and eight labelled
 * values from NoticeValues and the clock. encode() turns the lines into GBK, each ended by CR LF.
 * write() puts the bytes in a partial file beside the target, syncs and closes it, then renames it
 * over the target. PartialFile makes sure a failed write leaves neither an open descriptor nor a
 * partial file behind.
 */
#include "notice_file.h"

#include "platform/clock.h"
#include "platform/error_report.h"
#include "platform/file_use.h"
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "server_transfer.h"

#include <QFile>
#include <QStringEncoder>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumora {

namespace {

QString fileName(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Login:
        return QStringLiteral("StuLogin");
    case NoticeKind::DoubleLogin:
        return QStringLiteral("examwarn");
    case NoticeKind::RemovableStorage:
        return QStringLiteral("usbwarn");
    }
    // Reached only for a value outside the three kinds, which gives an empty name.
    return {};
}

// Closes the descriptor and removes the partial file unless released.
class PartialFile {
public:
    PartialFile(QByteArray path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~PartialFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!released_)
            ::unlink(path_.constData());
    }
    int fd() const { return fd_; }
    int close() {
        // fd_ becomes -1 even when close fails, so the destructor never closes the descriptor a
        // second time.
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void release() { released_ = true; }

private:
    QByteArray path_;
    int fd_;
    bool released_ = false;
};

} // namespace

QString NoticeFile::path(NoticeKind kind) {
    return rootFolder() + u'/' + fileName(kind);
}

QStringList NoticeFile::lines(NoticeKind kind, const NoticeValues& v, const Clock& clock) {
    QStringList out;
    switch (kind) {
    case NoticeKind::Login:
        out << QStringLiteral("考生已成功登陆！");
        break;
    case NoticeKind::DoubleLogin:
        out << QStringLiteral("该机器上出现了同一套试题两个学号登陆的违规情况！");
        break;
    case NoticeKind::RemovableStorage:
        out << QStringLiteral("该机器使用了移动设备！");
        break;
    }
    out << QStringLiteral("学号：") + v.studentNo;
    out << QStringLiteral("姓名：") + v.studentName;
    // The double-login notice labels the class 班名; the other two use 专业班级.
    out << (kind == NoticeKind::DoubleLogin ? QStringLiteral("班名：")
                                            : QStringLiteral("专业班级：")) +
               v.className;
    // The removable-storage notice writes the folder name that removableStorageFolder derives; the
    // other notices write the number as given.
    out << QStringLiteral("教学班号：") +
               (kind == NoticeKind::RemovableStorage
                    ? ServerTransfer::removableStorageFolder(v.teachClassNo)
                    : v.teachClassNo);
    out << QStringLiteral("时间：") +
               (kind == NoticeKind::Login ? isoDateTime(clock.now()) : clock.timeText());
    out << QStringLiteral("IP地址：") + v.ipAddress;
    out << QStringLiteral("主机名：") + v.hostName;
    out << QStringLiteral("MAC地址：") + v.macAddress;
    return out;
}

QByteArray NoticeFile::encode(const QStringList& lines) {
    QStringEncoder gbk("GBK");
    if (!gbk.isValid())
        throw RunTimeError(ErrorNumber::InvalidCall,
                           QStringLiteral("GBK 编码不可用，无法写通知文件"));
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += QByteArray(gbk.encode(line));
        bytes += "\r\n";
    }
    return bytes;
}

QString NoticeFile::write(NoticeKind kind, const NoticeValues& values, const Clock& clock) {
    const QString target = path(kind);
    const QByteArray bytes = encode(lines(kind, values, clock));
    // Written beside its final name and renamed when complete, so a send
    // never reads half a notice.
    const QByteArray partial = QFile::encodeName(partialName(target));
    // O_TRUNC overwrites any partial file left by an earlier attempt; 0600 applies only when the
    // file is created.
    const int fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw errnoError(errno, target);
    PartialFile file(partial, fd);
    writeAll(file.fd(), bytes, target);
    // The bytes reach the disk before the name appears, and an error from close is reported as
    // well.
    if (::fsync(file.fd()) != 0 || file.close() != 0)
        throw errnoError(errno, target);
    // rename replaces an existing notice in one step, so a reader sees either the old file or the
    // new one.
    if (::rename(partial.constData(), QFile::encodeName(target).constData()) != 0)
        throw errnoError(errno, target);
    // The partial file is released only after the rename, so any throw above makes the destructor
    // remove it.
    file.release();
    return target;
}

} // namespace lumora
