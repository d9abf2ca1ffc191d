/*
 * Helpers for the files the client leaves in the exam server's folder. decodeServerName makes
 * names showable by trying UTF-8, then a strict GBK round trip, then byte escapes.
 * parseServerFileName sorts a decoded name by its suffix, and noticeFromName maps the three notice
 * kinds onto a Notice. readNotice opens the notice without blocking, reads at most kMaxNoticeSize
 * bytes and passes them to readNoticeLines, which decodes GBK and collects label：value pairs.
 * noticeTime parses the 时间 value with several locales and then fixed formats.
 */
#include "notices.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::collect {
namespace {

// GBK when the bytes are exactly what GBK encodes the text to: a decoder
// that replaces what it cannot read must not pass for a match.
bool decodeGbk(const QByteArray& raw, QString& text) {
    QStringDecoder gbk("GBK");
    QStringEncoder back("GBK");
    if (!gbk.isValid() || !back.isValid())
        return false;
    // hasError catches the sequences the decoder flags; the character scan and the re-encoding
    // below catch those it maps silently.
    text = gbk(raw);
    if (gbk.hasError())
        return false;
    // Bytes GBK has no character for come back as private-use or control
    // characters: no one named a file with those.
    for (const QChar c : std::as_const(text))
        if (c == QChar::ReplacementCharacter || c.category() == QChar::Other_PrivateUse ||
            c.category() == QChar::Other_Control)
            return false;
    // Re-encoding must give back exactly the input bytes; otherwise the decoded text is not what
    // the name held.
    const QByteArray again = back(text);
    return !back.hasError() && again == raw;
}

QString escaped(const QByteArray& raw) {
    QString out;
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        // Printable ASCII passes through, except the backslash, which is escaped as \x5c so that
        // every \x in the output marks an escape.
        if (b >= 0x20 && b < 0x7f && b != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString decodeServerName(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8(raw);
    // Valid UTF-8 wins even where the bytes would also read as GBK; pure ASCII always ends here.
    if (!utf8.hasError())
        return name;
    QString gbk;
    if (decodeGbk(raw, gbk))
        return gbk;
    return escaped(raw);
}

ServerFileName parseServerFileName(const QString& name) {
    static const QRegularExpression archive(QStringLiteral("^(\\d+)-(.+)\\.exe$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression login(QStringLiteral("^(\\d+)-(.+)\\.txt$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QString part = QStringLiteral(".part");
    static const QString twoNum = QStringLiteral("-OneTest-TwoNum.txt");
    static const QString usb = QStringLiteral("-USBwarn.txt");
    ServerFileName out;
    // .part is tested first, so 123-pc.exe.part is a partial archive whose number and host come
    // from the name without .part. A .part name that does not fit the pattern keeps empty fields.
    if (name.endsWith(part, Qt::CaseInsensitive)) {
        out.kind = ServerFileName::Kind::PartialArchive;
        if (const auto m = archive.match(name.chopped(part.size())); m.hasMatch()) {
            out.studentNo = m.captured(1);
            out.host = m.captured(2);
        }
    } else if (const auto m = archive.match(name); m.hasMatch()) {
        out.kind = ServerFileName::Kind::Archive;
        out.studentNo = m.captured(1);
        out.host = m.captured(2);
    } else if (name.endsWith(twoNum, Qt::CaseInsensitive)) {
        out.kind = ServerFileName::Kind::DoubleLogin;
        out.host = name.chopped(twoNum.size());
    } else if (name.endsWith(usb, Qt::CaseInsensitive)) {
        out.kind = ServerFileName::Kind::RemovableStorage;
        out.host = name.chopped(usb.size());
    } else if (const auto l = login.match(name); l.hasMatch()) {
        out.kind = ServerFileName::Kind::Login;
        out.studentNo = l.captured(1);
        out.host = l.captured(2);
    }
    return out;
}

// Archives, partial archives and other names return false, leaving notice untouched.
bool noticeFromName(const QString& name, Notice& notice) {
    const ServerFileName parsed = parseServerFileName(name);
    switch (parsed.kind) {
    case ServerFileName::Kind::Login:
        notice.kind = Notice::Kind::Login;
        break;
    case ServerFileName::Kind::DoubleLogin:
        notice.kind = Notice::Kind::DoubleLogin;
        break;
    case ServerFileName::Kind::RemovableStorage:
        notice.kind = Notice::Kind::RemovableStorage;
        break;
    default:
        return false;
    }
    // The number from the name is only a fallback; readNoticeLines replaces it with a non-empty 学号
    // value.
    notice.host = parsed.host;
    notice.studentNo = parsed.studentNo;
    return true;
}

void readNotice(Notice& notice) {
    // rawPath holds the server's bytes; encoding a decoded path back could give different bytes,
    // as for an escaped name.
    const QByteArray path =
        notice.rawPath.isEmpty() ? QFile::encodeName(notice.path) : notice.rawPath;
    // Not blocking on a FIFO someone named like a notice.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        notice.error = systemError(errno);
        return;
    }
    struct stat st;
    // fstat on the open descriptor means the file that is checked is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        notice.error = QCoreApplication::translate("lumora::collect::Texts", "not a regular file");
        ::close(fd);
        return;
    }
    if (st.st_size > kMaxNoticeSize) {
        notice.error =
            QCoreApplication::translate("lumora::collect::Texts", "too large for a notice");
        ::close(fd);
        return;
    }
    // The buffer is sized to the limit and filled until EOF or full. A file that grows after fstat
    // is therefore cut at kMaxNoticeSize bytes rather than refused.
    QByteArray bytes(kMaxNoticeSize, Qt::Uninitialized);
    qsizetype have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            notice.error = systemError(errno);
            ::close(fd);
            return;
        }
        if (n == 0)
            break;
        have += n;
    }
    ::close(fd);
    // Drops the uninitialized tail beyond the bytes actually read.
    bytes.truncate(have);
    readNoticeLines(notice, bytes);
}

void readNoticeLines(Notice& n, const QByteArray& bytes) {
    QStringDecoder gbk("GBK");
    // Notices are decoded as GBK; UTF-8 is used only when no GBK codec is available.
    const QString text = gbk.isValid() ? QString(gbk(bytes)) : QString::fromUtf8(bytes);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r?\\n")));
    n.headline = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The separator is the full-width colon ：. colon > 0 skips lines that lack it or start
        // with it, and a repeated label keeps its last value.
        const qsizetype colon = lines[i].indexOf(u'：');
        if (colon > 0)
            n.values.insert(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    const QString number = n.values.value(QStringLiteral("学号"));
    if (!number.isEmpty())
        n.studentNo = number;
}

QDateTime noticeTime(const Notice& notice) {
    const QString text = notice.values.value(QStringLiteral("时间"));
    if (text.isEmpty())
        return QDateTime();
    // Short formats are tried in the default, system, Chinese and C locales, and then the fixed
    // formats below; the first valid parse wins.
    const QList<QLocale> locales{QLocale(), QLocale::system(),
                                 QLocale(QLocale::Chinese, QLocale::China), QLocale::c()};
    for (const QLocale& l : locales) {
        const QDateTime t = l.toDateTime(text, QLocale::ShortFormat);
        if (t.isValid())
            return t;
    }
    for (const char* format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy-M-d H:mm"}) {
        const QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    // Returns an invalid time when no locale or fixed format reads the text.
    return QDateTime();
}

} // namespace lumora::collect
