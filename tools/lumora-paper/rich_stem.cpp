/*
 * Inlines the pictures of an HTML stem. embedPictures scans for the src value of each img tag and
 * rewrites it in double quotes. A value that is already a data: URI is kept; any other becomes a
 * data: URI that dataUri builds from the named local file. Text between matches is copied
 * verbatim. dataUri accepts a file: URL or a plain path, and requires the bytes to be typed as an
 * image and decodable by Qt before encoding them as base64.
 */
#include "rich_stem.h"

#include "paper_error.h"
#include "source_file.h"
#include "texts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

namespace lumora::paper {
namespace {

QString dataUri(const QString& src, const QString& baseDir, const QString& where) {
    // A scheme needs at least two characters before the colon, so a drive prefix such as C: is
    // treated as a path, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    QString path = src;
    const auto m = scheme.match(src);
    if (m.hasMatch()) {
        if (m.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            throw PaperError(where + Texts::tr(": picture '%1' is not a local file").arg(src));
        path = QUrl(src).toLocalFile();
    } else {
        // A plain path may be percent-encoded as in HTML: my%20pic.png names "my pic.png".
        path = QUrl::fromPercentEncoding(src.toUtf8());
    }
    // A relative path resolves against baseDir; an absolute one stays as it is.
    const QString file = QDir(baseDir).absoluteFilePath(path);
    // A missing file is a SourceError, while a wrong type or undecodable data is a PaperError.
    if (!QFileInfo::exists(file))
        throw SourceError(where + Texts::tr(": picture '%1' not found").arg(src));
    const QByteArray bytes = readSourceFile(file, where);
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(file, bytes);
    if (!type.name().startsWith(QLatin1String("image/")))
        throw PaperError(where + Texts::tr(": '%1' is not a picture").arg(src));
    // The type only goes by the name and the first bytes; the client shows
    // what Qt can decode, so decode it here once.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.read().isNull())
        throw PaperError(
            where + Texts::tr(": picture '%1' cannot be read (%2)").arg(src, reader.errorString()));
    // The MIME name goes into the URI, giving data:image/png;base64,… for a PNG.
    return QStringLiteral("data:%1;base64,%2")
        .arg(type.name(), QString::fromLatin1(bytes.toBase64()));
}

} // namespace

QByteArray embedPictures(const QString& html, const QString& baseDir, const QString& where) {
    // The src attribute of an <img> tag, quoted either way or not at all.
    static const QRegularExpression img(
        QStringLiteral(R"re((<img\b[^>]*?\bsrc\s*=\s*)(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        // Exactly one of groups 2, 3 and 4 takes part. The others are null rather than empty, so
        // src="" still picks the empty group 2.
        QString src = m.captured(2);
        if (src.isNull())
            src = m.captured(3);
        if (src.isNull())
            src = m.captured(4);
        // Copies the text from the end of the previous match up to this one; group 1 then restores
        // the tag up to and including src=.
        out += QStringView(html).mid(last, m.capturedStart() - last);
        out += m.captured(1);
        // A data: URI is kept, but like every rewritten value it is put in double quotes.
        if (src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            out += QLatin1Char('"') + src + QLatin1Char('"');
        else
            out += QLatin1Char('"') + dataUri(src, baseDir, where) + QLatin1Char('"');
        last = m.capturedEnd();
    }
    // Appends the tail after the last match, or the whole text when nothing matched.
    out += QStringView(html).mid(last);
    return out.toUtf8();
}

} // namespace lumora::paper
