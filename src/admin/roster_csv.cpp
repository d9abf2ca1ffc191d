// Roster files as CSV text: a header row naming the columns, then one student
// a row. Spreadsheets in Chinese labs save GBK; newer tools save UTF-8.
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "roster_source.h"

#include <QFile>
#include <QStringDecoder>

namespace lumora {
namespace {

RunTimeError badFormat(const QString& path, const QString& why) {
    return RunTimeError(ErrorNumber::DbBadFormat,
                        QStringLiteral("来源文件 '%1' 不是预期的格式：%2。").arg(path, why));
}

// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else GBK.
QString decode(const QByteArray& bytes, const QString& path) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (!gbk.isValid())
        throw badFormat(path, QStringLiteral("无法按 GBK 读取"));
    text = gbk.decode(bytes);
    if (gbk.hasError())
        throw badFormat(path, QStringLiteral("既不是 UTF-8 也不是 GBK 文本"));
    return text;
}

// RFC 4180: fields separated by commas, records by CRLF (a bare LF is taken
// too); a quoted field may hold commas, line breaks and "" for a quote.
QVector<QStringList> parse(const QString& text, const QString& path) {
    QVector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the current field was quoted and has closed
    bool any = false;       // the current record has started
    int line = 1;
    const auto endField = [&] {
        fields << field;
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        records << fields;
        fields.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                if (c == u'\n')
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == u',') {
            endField();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            if (any || !field.isEmpty() || wasQuoted)
                endRecord();
            ++line;
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            any = true;
        } else if (wasQuoted) {
            throw badFormat(path, QStringLiteral("第 %1 行的引号字段后还有字符").arg(line));
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted)
        throw badFormat(path, QStringLiteral("引号没有结束"));
    if (any || !field.isEmpty() || wasQuoted)
        endRecord();
    return records;
}

class CsvRoster : public RosterSource {
public:
    explicit CsvRoster(const QString& path) {
        requireFile(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw errnoError(errno, path);
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw RunTimeError(
                RunTimeError::DeviceIo,
                QStringLiteral("读取文件 '%1' 出错：%2").arg(path, file.errorString()));
        const QVector<QStringList> records = parse(decode(bytes, path), path);
        if (records.isEmpty())
            throw RunTimeError(ErrorNumber::DbNoTable,
                               QStringLiteral("来源文件 '%1' 是空的，没有学生名单。").arg(path));
        const QVector<int> at = findColumns(records.first(), path);
        const int needed = *std::max_element(at.cbegin(), at.cend()) + 1;
        for (qsizetype r = 1; r < records.size(); ++r) {
            const QStringList& f = records.at(r);
            if (f.size() < needed)
                throw badFormat(path,
                                QStringLiteral("第 %1 条记录只有 %2 个字段").arg(r).arg(f.size()));
            rows_ << RosterRow{f.at(at[0]), f.at(at[1]), f.at(at[2]), f.at(at[3])};
        }
    }
    const QVector<RosterRow>& rows() const override { return rows_; }

private:
    QVector<RosterRow> rows_;
};

} // namespace

std::unique_ptr<RosterSource> openCsvRoster(const QString& path) {
    return std::make_unique<CsvRoster>(path);
}

} // namespace lumora
