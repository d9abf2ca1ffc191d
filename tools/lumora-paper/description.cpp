/*
 * Turns a paper description in JSON into a Plan: the exam database's tables and their rows,
 * marking keys for objective questions, files for the paper folder, planned file checks, warnings
 * and missing sources. readDescription parses the document, reads options and omissions into a
 * Context, and lays out every table of examTables() minus omitted tables and columns. It then
 * reads the question tables, ExamInfo, StuInfo and LoginInfo, and reads QuestionStyle last because
 * that table counts the questions read. Each row goes through RowReader, which converts JSON
 * values by column kind and applies defaults. Per-table readers add requirements, and LabChecks
 * adds limits only in LabPaper mode. Errors are thrown as PaperError through fail() with a path
 * such as DXT[3].答案; in Marking mode, source files that cannot be read are listed instead.
 */
#include "description.h"

#include "batch_scripts.h"
#include "exam_db/layout.h"
#include "paper_error.h"
#include "questions/common/stem_limits.h"
#include "rich_stem.h"
#include "source_file.h"
#include "texts.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumora::paper {
namespace {

// A fixed-width form: LabChecks::values compares these strings directly, and that works because
// they sort in time order.
const QString Timestamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString Omit = QStringLiteral("omit");
const QString Options = QStringLiteral("options");
const QString Files = QStringLiteral("files");
// The two batch files every plan gets unless omit names them.
const QString BatchNames[] = {QStringLiteral("ustp.bat"), QStringLiteral("ushow.bat")};

// An empty where gives the bare message without a prefix. [[noreturn]] lets non-void functions end
// with a call to it.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw PaperError(where.isEmpty() ? what : where + QStringLiteral(": ") + what);
}

// Keys starting with "_" are comments.
bool isComment(const QString& key) {
    return key.startsWith(QLatin1Char('_'));
}

// Accepts only JSON numbers that are whole and at most 9.0e15 in magnitude. For example, 3.0 gives
// 3, while 3.5, 1e16 or the text "3" give nullopt.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

// Where the description's relative file names are; `missing` set: a file
// that cannot be read is noted there and left out (the description is read
// for marking, which needs no material).
struct Sources {
    QString dir;
    QStringList* missing = nullptr;
};

// An absolute path passes through absoluteFilePath unchanged, and a relative one is joined to
// sourceDir; cleanPath then folds out . and ...
QString sourcePath(const QString& sourceDir, const QString& path) {
    return QDir::cleanPath(QDir(sourceDir).absoluteFilePath(path));
}

// {"file": path}, {"base64": text} or {"hex": text}; nullopt for other objects.
std::optional<QByteArray> bytesValue(const QJsonObject& o, const QString& where,
                                     const Sources& sources) {
    // Any other shape returns nullopt, so callers can go on to try their other forms.
    if (o.size() != 1)
        return std::nullopt;
    const QString key = o.begin().key();
    const QJsonValue v = o.begin().value();
    if (key != QLatin1String("file") && key != QLatin1String("base64") &&
        key != QLatin1String("hex"))
        return std::nullopt;
    // Once the key is one of the three, a bad value is an error rather than nullopt.
    if (!v.isString())
        fail(where + QLatin1Char('.') + key, Texts::tr("must be text"));
    if (key == QLatin1String("file"))
        return readSourceFile(sourcePath(sources.dir, v.toString()), where);
    if (key == QLatin1String("base64")) {
        // AbortOnBase64DecodingErrors makes any invalid character fail instead of being skipped.
        const auto r = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            fail(where + QStringLiteral(".base64"), Texts::tr("not valid base64"));
        return *r;
    }
    QString hex = v.toString();
    // Whitespace is removed first, so "4a 7b" gives two bytes. What is left must be whole pairs:
    // an odd digit count fails.
    hex.remove(QRegularExpression(QStringLiteral("\\s")));
    static const QRegularExpression pairs(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!pairs.match(hex).hasMatch())
        fail(where + QStringLiteral(".hex"), Texts::tr("must be pairs of hex digits"));
    return QByteArray::fromHex(hex.toLatin1());
}

// A rich-text stem from an HTML file or inline HTML, pictures embedded.
std::optional<QByteArray> richStem(const QJsonValue& v, const QString& where,
                                   const Sources& sources) {
    // A string names an HTML file, and its pictures resolve from that file's folder. Inline html
    // resolves pictures from the description's folder.
    if (v.isString()) {
        const QString file = sourcePath(sources.dir, v.toString());
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString html = utf8(readSourceFile(file, where));
        // A stem saved in another encoding (GBK, say) would be stored garbled.
        if (utf8.hasError())
            fail(where, Texts::tr("'%1' is not UTF-8 text; save it as UTF-8").arg(v.toString()));
        return embedPictures(html, QFileInfo(file).absolutePath(), where);
    }
    const QJsonObject o = v.toObject();
    if (v.isObject() && o.size() == 1 && o.contains(QLatin1String("html"))) {
        if (!o.value(QLatin1String("html")).isString())
            fail(where + QStringLiteral(".html"), Texts::tr("must be text"));
        return embedPictures(o.value(QLatin1String("html")).toString(), sources.dir, where);
    }
    return std::nullopt;
}

QVariant columnValue(const QJsonValue& v, const Column& column, const QString& where,
                     const Sources& sources) {
    // An explicit JSON null stores a null QVariant for every kind, and RowReader::given still
    // counts it as given.
    if (v.isNull())
        return QVariant();
    switch (column.kind) {
    case Kind::Text:
        // Numbers are accepted for text columns: 12 becomes "12" and 1.5 becomes "1.5".
        if (v.isString())
            return v.toString();
        if (const auto n = wholeNumber(v))
            return QString::number(*n);
        if (v.isDouble())
            return QString::number(v.toDouble());
        fail(where, Texts::tr("must be text"));
    case Kind::Integer:
        if (const auto n = wholeNumber(v))
            return QVariant(*n);
        fail(where, Texts::tr("must be a whole number"));
    // Truth columns store 1 or 0. true, false and the numbers 0 and 1 are accepted.
    case Kind::Truth: {
        if (v.isBool())
            return QVariant(v.toBool() ? 1 : 0);
        const auto n = wholeNumber(v);
        if (n && (*n == 0 || *n == 1))
            return QVariant(int(*n));
        fail(where, Texts::tr("must be true or false"));
    }
    case Kind::DateTime:
        // Accepts a full timestamp or a bare yyyy-MM-dd, which becomes that day at 00:00:00.
        // Either way the value is stored back as text in the Timestamp form.
        if (v.isString()) {
            const QString s = v.toString().trimmed();
            QDateTime t = QDateTime::fromString(s, Timestamp);
            if (!t.isValid()) {
                const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
                if (d.isValid())
                    t = d.startOfDay();
            }
            if (t.isValid())
                return t.toString(Timestamp);
        }
        fail(where, Texts::tr("must be a date and time like 2025-01-06 09:00:00"));
    case Kind::Blob:
        // Only 题图 also takes the HTML forms; other blobs take only the byte forms. In Marking mode
        // a source that cannot be read is noted and the cell left null; otherwise the SourceError
        // propagates.
        try {
            if (column.name == QStringLiteral("题图"))
                if (const auto stem = richStem(v, where, sources))
                    return *stem;
            if (v.isObject())
                if (const auto bytes = bytesValue(v.toObject(), where, sources))
                    return *bytes;
        } catch (const SourceError& e) {
            if (!sources.missing)
                throw;
            *sources.missing << e.message();
            return QVariant();
        }
        fail(where, column.name == QStringLiteral("题图")
                        ? Texts::tr("must be an HTML file name, {\"html\": ...}, "
                                    "{\"file\": ...}, {\"base64\": ...} or {\"hex\": ...}")
                        : Texts::tr("must be {\"file\": ...}, {\"base64\": ...} or "
                                    "{\"hex\": ...}"));
    }
    fail(where, Texts::tr("unsupported column"));
}

// The values of one row: what the description gives, then defaults for the
// rest. Columns left out of the table are never written.
class RowReader {
public:
    // Every non-comment key must be a column of the schema and must not be omitted. Values are
    // converted at once, so a conversion error names the exact key.
    RowReader(const PlannedTable& table, const QJsonValue& json, QString where,
              const Sources& sources)
        : table_(table), where_(std::move(where)) {
        if (!json.isObject())
            fail(where_, Texts::tr("must be an object of column values"));
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (isComment(it.key()))
                continue;
            const Column* c = table.schema->column(it.key());
            if (!c)
                fail(field(it.key()), Texts::tr("not a column of %1").arg(table.schema->name));
            if (!kept(it.key()))
                fail(field(it.key()), Texts::tr("the column is left out (omit)"));
            values_.insert(it.key(), columnValue(it.value(), *c, field(it.key()), sources));
        }
    }

    const QString& where() const { return where_; }
    QString field(const QString& column) const { return where_ + QLatin1Char('.') + column; }
    // A linear scan over the columns left after omit.
    bool kept(const QString& column) const {
        for (const Column& c : table_.columns)
            if (c.name == column)
                return true;
        return false;
    }
    // True for a key the description gave, even with null, or for one set by set/setDefault.
    bool given(const QString& column) const { return values_.contains(column); }
    const QList<Column>& columns() const { return table_.columns; }
    QVariant value(const QString& column) const { return values_.value(column); }
    // Text of a column given with a value; a null string otherwise.
    QString text(const QString& column) const {
        const QVariant v = values_.value(column);
        return v.isNull() ? QString() : v.toString();
    }
    // Replaces what the description gave (withheld keys).
    void set(const QString& column, const QVariant& v) {
        if (kept(column))
            values_.insert(column, v);
    }
    void setDefault(const QString& column, const QVariant& v) {
        // Does nothing once the column is given, even if it was given as null.
        if (kept(column) && !given(column))
            values_.insert(column, v);
    }
    // A required column must be given, though an explicit null is taken as is.
    void require(const QString& column) const {
        if (kept(column) && !given(column))
            fail(field(column), Texts::tr("missing"));
    }
    // Values in kept-column order. Columns neither given nor defaulted come out as null.
    QVariantList row() const {
        QVariantList r;
        for (const Column& c : table_.columns)
            r << values_.value(c.name);
        return r;
    }

private:
    const PlannedTable& table_;
    QString where_;
    QHash<QString, QVariant> values_;
};

// Chooses the default ID for question rows: null, 0, or the row's 1-based position.
enum class Ids { Null, Zero, Numbered };

// Values the client on a lab workstation cannot use; checked for papers
// built for a lab, not for the odd papers tests build.
struct LabChecks {
    // The codec name QStringEncoder and QStringDecoder are built from for class names.
    QString nameEncoding;

    // Digits only, as the login box takes.
    void studentNumber(const RowReader& r, const QString& column) const {
        // An absent column passes. An explicit null has empty text and fails the digit match.
        if (!r.given(column))
            return;
        const QString v = r.text(column);
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        if (!digits.match(v).hasMatch())
            fail(r.field(column),
                 Texts::tr("'%1' must be digits only: the login box takes nothing else").arg(v));
    }
    // Names a folder on the server: not blank, and sent in the name encoding.
    void className(const RowReader& r, const QString& column, bool required) const {
        const QString v = r.text(column);
        if (required && v.trimmed().isEmpty())
            fail(r.field(column), Texts::tr("must not be blank: it names the class's folder "
                                            "on the exam server"));
        // An unknown encoding name fails with no location, since it comes from the server settings
        // and not the row.
        QStringEncoder encoder(nameEncoding.toLatin1().constData());
        QStringDecoder decoder(nameEncoding.toLatin1().constData());
        if (!encoder.isValid() || !decoder.isValid())
            fail(QString(), Texts::tr("the name encoding '%1' (server/name_encoding) is not "
                                      "known")
                                .arg(nameEncoding));
        const QByteArray bytes = encoder(v);
        // Text must survive the round trip unchanged, so characters the codec would replace or
        // drop are refused.
        if (encoder.hasError() || QString(decoder(bytes)) != v)
            fail(r.field(column), Texts::tr("'%1' cannot be written in %2, the encoding the "
                                            "client sends names in (server/name_encoding)")
                                      .arg(v, nameEncoding));
    }
    // Minutes the clock can count down, and the seconds already used of them.
    void minutes(const RowReader& r) const {
        const QString column = QStringLiteral("时长");
        const QVariant v = r.value(column);
        // 时长 must be 1 to 1440. 累计时间, when kept and non-null, must be 0 to 时长×60; for example, 90
        // minutes allows up to 5400 seconds.
        if (v.isNull() || v.toLongLong() < 1 || v.toLongLong() > 1440)
            fail(r.field(column), Texts::tr("must be whole minutes from 1 to 1440"));
        const QString used = QStringLiteral("累计时间");
        const QVariant u = r.value(used);
        if (r.kept(used) && !u.isNull() &&
            (u.toLongLong() < 0 || u.toLongLong() > v.toLongLong() * 60))
            fail(r.field(used),
                 Texts::tr("must be seconds from 0 to %1 (时长 x 60)").arg(v.toLongLong() * 60));
    }
    // Texts a window can lay out, stems it can show, dates a clock can mean.
    void values(const RowReader& r) const {
        static const QString earliest = QStringLiteral("2000-01-01 00:00:00");
        static const QString latest = QStringLiteral("2099-12-31 23:59:59");
        for (const Column& c : r.columns()) {
            const QVariant v = r.value(c.name);
            if (v.isNull())
                continue;
            if (c.kind == Kind::Text) {
                // Measured in UTF-8 bytes and rounded up to whole KB in the message, so 1025 bytes
                // reads as 2 KB.
                const qsizetype bytes = v.toString().toUtf8().size();
                if (bytes > kMaxStemTextBytes)
                    fail(r.field(c.name), Texts::tr("%1 KB of text; at most %2 KB")
                                              .arg((bytes + 1023) / 1024)
                                              .arg(kMaxStemTextBytes / 1024));
            } else if (c.kind == Kind::Blob && c.name == QStringLiteral("题图")) {
                const qsizetype bytes = v.toByteArray().size();
                if (bytes > kMaxRichStemBytes)
                    fail(r.field(c.name), Texts::tr("%1 KB with its pictures; at most %2 KB")
                                              .arg((bytes + 1023) / 1024)
                                              .arg(kMaxRichStemBytes / 1024));
            } else if (c.kind == Kind::DateTime) {
                const QString t = v.toString();
                // String comparison gives time order here only because stored values are in the
                // Timestamp form.
                if (t < earliest || t > latest)
                    fail(r.field(c.name), Texts::tr("%1 is outside %2 to %3")
                                              .arg(t, earliest.left(10), latest.left(10)));
            }
        }
    }
    // A file in data/, named on its own (the client trims it).
    void resultFile(const RowReader& r) const {
        const QString column = QStringLiteral("结果文件名");
        if (!r.given(column) || r.value(column).isNull())
            return;
        const QString v = r.text(column).trimmed();
        // Refuses an empty name, . and .., any / or \, and control characters.
        bool plain = !v.isEmpty() && v != QLatin1String(".") && v != QLatin1String("..");
        for (const QChar c : v)
            plain = plain && c != u'/' && c != u'\\' && c.category() != QChar::Other_Control;
        if (!plain)
            fail(r.field(column),
                 Texts::tr("'%1' must be a plain file name, without a folder").arg(v));
    }
};

struct Context {
    Sources sources;
    std::optional<LabChecks> lab;
    Ids ids = Ids::Null;
    bool checkFiles = true;
    // The keys stay off the workstations unless the description asks for them.
    bool keysWithheld = true;
    // Default points per objective table; a table without an entry scores 1 per question.
    QHash<QString, double> points; // per objective table, from options.points
    Plan* plan = nullptr;

    // With checkFiles off, nothing is planned. plan must point at the Plan before any reader runs.
    void check(const QString& where, const QString& target, bool folder, bool picture) const {
        if (checkFiles)
            plan->checks << FileCheck{where, target, folder, picture};
    }
};

// The letters of the options a choice question has, in order.
QString offeredLetters(const RowReader& r, int always) {
    // Letters below `always` count regardless; later letters count only when their column holds a
    // value. With always 4 and E given this is ABCDE, and with always 3, D null and E given it
    // would be ABCE, which readMultipleChoice refuses first.
    QString letters;
    for (int i = 0; i < 5; ++i) {
        const QString letter(QChar(u'A' + i));
        if (i < always || !r.value(letter).isNull())
            letters += letter;
    }
    return letters;
}

// For example, ABCD gives A-D.
QString letterRange(const QString& letters) {
    return letters.left(1) + QLatin1Char('-') + letters.right(1);
}

void readStem(RowReader& r) {
    const QString stem = QStringLiteral("题干"), picture = QStringLiteral("题图");
    // 题干 or 题图 is required only when at least one of them is kept. 有题图 then defaults to 1 or 0 by
    // whether 题图 holds a value.
    if (!r.given(stem) && !r.given(picture) && (r.kept(stem) || r.kept(picture)))
        fail(r.where(), Texts::tr("needs 题干 or 题图"));
    r.setDefault(QStringLiteral("有题图"), r.value(picture).isNull() ? 0 : 1);
    r.setDefault(stem, QString(QLatin1String("")));
    r.setDefault(QStringLiteral("标记"), QVariant());
}

void readSingleChoice(RowReader& r, const Context&) {
    readStem(r);
    for (const char* letter : {"A", "B", "C", "D"})
        r.require(QString::fromLatin1(letter));
    const QString key = QStringLiteral("答案");
    r.require(key);
    const QString answer = r.text(key);
    if (!answer.isNull()) {
        const QString offered = offeredLetters(r, 4);
        if (answer.size() != 1 || !offered.contains(answer))
            fail(r.field(key), Texts::tr("must be one of %1").arg(letterRange(offered)));
        // 答案值 defaults to the letter's position: C gives 3. A null answer leaves it unset.
        r.setDefault(QStringLiteral("答案值"), answer.at(0).unicode() - u'A' + 1);
    }
}

void readMultipleChoice(RowReader& r, const Context&) {
    readStem(r);
    for (const char* letter : {"A", "B", "C"})
        r.require(QString::fromLatin1(letter));
    if (r.value(QStringLiteral("D")).isNull() && !r.value(QStringLiteral("E")).isNull())
        fail(r.field(QStringLiteral("E")), Texts::tr("needs D: the option count follows D"));
    const QString key = QStringLiteral("答案");
    r.require(key);
    const QString answer = r.text(key);
    if (!answer.isNull()) {
        const QString offered = offeredLetters(r, 3);
        bool ok = !answer.isEmpty();
        // Each letter must be offered and come strictly after the one before, so AC passes while
        // CA or AA fail.
        for (qsizetype i = 0; ok && i < answer.size(); ++i)
            ok = offered.contains(answer.at(i)) && (i == 0 || answer.at(i - 1) < answer.at(i));
        if (!ok)
            fail(r.field(key),
                 Texts::tr("must be letters of %1 in order, e.g. AC").arg(letterRange(offered)));
    }
}

void readTrueFalse(RowReader& r, const Context&) {
    readStem(r);
}

void readFillIn(RowReader& r, const Context&) {
    readStem(r);
    const QString blanks = QStringLiteral("空个数");
    r.require(blanks);
    const QVariant n = r.value(blanks);
    // Null passes here; a count that is given must be 0 to 5.
    if (!n.isNull() && (n.toLongLong() < 0 || n.toLongLong() > 5))
        fail(r.field(blanks), Texts::tr("must be 0 to 5"));
}

// Does not go through readStem, so no 有题图 or 标记 defaults are set for these rows.
void readShortAnswer(RowReader& r, const Context&) {
    r.require(QStringLiteral("题干"));
}

void checkDataFile(const RowReader& r, const Context& ctx, const QString& column, bool picture) {
    // A blank name plans no check. Names are looked up under data/.
    const QString name = r.text(column).trimmed();
    if (!name.isEmpty())
        ctx.check(r.field(column), QStringLiteral("data/") + name, false, picture);
}

void readOffice(RowReader& r, const Context& ctx) {
    r.require(QStringLiteral("题干"));
    checkDataFile(r, ctx, QStringLiteral("素材名"), false);
    checkDataFile(r, ctx, QStringLiteral("样例名"), true);
}

void readProgramming(RowReader& r, const Context& ctx) {
    r.require(QStringLiteral("题干"));
    // Defaults come first, so a missing 要文件 counts as 0 in the test below.
    r.setDefault(QStringLiteral("要图片"), 0);
    r.setDefault(QStringLiteral("要文件"), 0);
    if (r.value(QStringLiteral("要文件")).toInt() == 1)
        r.require(QStringLiteral("结果文件名"));
    if (ctx.lab)
        ctx.lab->resultFile(r);
    checkDataFile(r, ctx, QStringLiteral("样例名"), true);
}

void readDesign(RowReader& r, const Context& ctx) {
    r.require(QStringLiteral("题干"));
    const QString folderColumn = QStringLiteral("素材文件夹名");
    r.require(folderColumn);
    const QString folder = r.text(folderColumn);
    // An empty or null folder skips the folder check and the lab result-file check. The sample is
    // checked inside that folder.
    if (!folder.isEmpty()) {
        ctx.check(r.field(folderColumn), folder, true, false);
        if (ctx.lab)
            ctx.lab->resultFile(r);
        const QString sample = r.text(QStringLiteral("样例名")).trimmed();
        if (!sample.isEmpty())
            ctx.check(r.field(QStringLiteral("样例名")), folder + QLatin1Char('/') + sample, false,
                      true);
    }
}

using QuestionReader = void (*)(RowReader&, const Context&);

// Any question table not named here falls to readDesign.
QuestionReader questionReader(const QString& table) {
    if (table == tables::DXT)
        return readSingleChoice;
    if (table == tables::DUOXT)
        return readMultipleChoice;
    if (table == tables::PDT)
        return readTrueFalse;
    if (table == tables::TKT)
        return readFillIn;
    if (table == tables::JianDa)
        return readShortAnswer;
    if (table == tables::OFFICE)
        return readOffice;
    if (table == tables::ChengXuSJ)
        return readProgramming;
    return readDesign;
}

QJsonArray listOf(const QJsonValue& v, const QString& where) {
    if (!v.isArray())
        fail(where, Texts::tr("must be a list"));
    return v.toArray();
}

const QString PointsKey = QStringLiteral("分值");
const QString AnswerKey = QStringLiteral("答案");

double positiveNumber(const QJsonValue& v, const QString& where) {
    if (!v.isDouble() || !(v.toDouble() > 0) || !std::isfinite(v.toDouble()))
        fail(where, Texts::tr("must be a number above 0"));
    return v.toDouble();
}

// 判断题.答案: true or "正确" or 1 for correct, false or "错误" or 2 for wrong.
int judgementKey(const QJsonValue& v, const QString& where) {
    // Returns 1 for correct and 2 for wrong. For text, wholeNumber gives nullopt, which compares
    // unequal to both 1 and 2.
    if (v.isBool())
        return v.toBool() ? 1 : 2;
    if (v == QJsonValue(QStringLiteral("正确")) || wholeNumber(v) == 1)
        return 1;
    if (v == QJsonValue(QStringLiteral("错误")) || wholeNumber(v) == 2)
        return 2;
    fail(where, Texts::tr("must be true or false (正确 or 错误)"));
}

// 填空题.答案: one entry per blank, each an answer or a list of accepted
// answers; a single answer for a one-blank question.
QList<QStringList> blankKeys(const QJsonValue& v, int blanks, const QString& where) {
    // A lone string is a one-entry list, and each entry may itself be a list of accepted texts.
    // For two blanks, ["x", ["y", "z"]] gives {x} and {y, z}, each text trimmed.
    const QJsonArray list = v.isString() ? QJsonArray{v} : v.toArray();
    if ((!v.isString() && !v.isArray()) || list.size() != blanks)
        fail(where, Texts::tr("must be a list of %1 entries, one per blank").arg(blanks));
    QList<QStringList> keys;
    for (int b = 0; b < list.size(); ++b) {
        const QString at = where + QStringLiteral("[%1]").arg(b + 1);
        const QJsonArray accepted =
            list.at(b).isArray() ? list.at(b).toArray() : QJsonArray{list.at(b)};
        QStringList texts;
        for (const QJsonValue& a : accepted) {
            if (!a.isString() || a.toString().trimmed().isEmpty())
                fail(at, Texts::tr("must be a non-empty text or a list of them"));
            texts << a.toString().trimmed();
        }
        if (texts.isEmpty())
            fail(at, Texts::tr("must name at least one accepted answer"));
        keys << texts;
    }
    return keys;
}

// Takes the keys only marking uses out of an objective row, so that the
// rest is read as columns.
QuestionKey markingKeys(const QString& table, QJsonValue& json, const QString& where,
                        const Context& ctx) {
    // Default points come from options.points, or 1 when the table has none there. 分值 and, for PDT
    // and TKT, 答案 are taken out of the row; choice answers stay as columns.
    QuestionKey key;
    key.points = ctx.points.value(table, 1);
    if (!json.isObject())
        return key;
    QJsonObject o = json.toObject();
    if (o.contains(PointsKey))
        key.points = positiveNumber(o.take(PointsKey), where + QLatin1Char('.') + PointsKey);
    const QString at = where + QLatin1Char('.') + AnswerKey;
    if (table == tables::PDT && o.contains(AnswerKey)) {
        key.judgement = judgementKey(o.take(AnswerKey), at);
    } else if (table == tables::TKT && o.contains(AnswerKey)) {
        const QJsonValue blanks = o.value(QStringLiteral("空个数"));
        const auto n = wholeNumber(blanks);
        if (!n || *n < 0 || *n > 5)
            fail(where + QStringLiteral(".空个数"), Texts::tr("must be 0 to 5"));
        // TKT's 空个数 must be a whole 0 to 5 here. A count of 0 still expects one answer, through
        // the max with 1.
        key.blanks = blankKeys(o.take(AnswerKey), std::max(int(*n), 1), at);
    }
    // Writes back into the caller's row, now without the taken keys, so RowReader does not reject
    // them.
    json = o;
    return key;
}

void readQuestions(PlannedTable& table, const QJsonValue& json, const Context& ctx) {
    const QString& name = table.schema->name;
    const QJsonArray list = listOf(json, name);
    const QuestionReader read = questionReader(name);
    const bool objective = isObjectiveTable(name);
    const bool choice = name == tables::DXT || name == tables::DUOXT;
    for (int i = 0; i < list.size(); ++i) {
        // Row paths count from 1, so the first row of DXT is DXT[1].
        const QString where = QStringLiteral("%1[%2]").arg(name).arg(i + 1);
        QJsonValue row = list.at(i);
        QuestionKey key;
        if (objective)
            key = markingKeys(name, row, where, ctx);
        RowReader r(table, row, where, ctx.sources);
        read(r, ctx);
        if (ctx.lab)
            ctx.lab->values(r);
        // IDs follow the position in the description's list, e.g. the third row gets 3 when
        // numbered.
        r.setDefault(QStringLiteral("ID"), ctx.ids == Ids::Numbered ? QVariant(i + 1)
                                           : ctx.ids == Ids::Zero   ? QVariant(0)
                                                                    : QVariant());
        if (choice) {
            // The choice key is copied into the QuestionKey before the columns are cleared, so
            // marking keeps it when the paper ships without it.
            key.letters = r.text(AnswerKey);
            if (ctx.keysWithheld) {
                r.set(AnswerKey, QVariant());
                r.set(QStringLiteral("答案值"), QVariant());
            }
        }
        table.rows << r.row();
        if (objective)
            table.keys << key;
    }
}

// One row, or a list of rows (a second ExamInfo row is an edge case the
// client must cope with).
void readExamInfo(PlannedTable& table, const QJsonValue& json, const Context& ctx) {
    const Sources& sources = ctx.sources;
    const bool many = json.isArray();
    // A missing ExamInfo becomes one empty object, so one row of defaults is still written. An
    // array gives one row per entry.
    const QJsonArray list =
        many ? json.toArray() : QJsonArray{json.isUndefined() ? QJsonObject() : json};
    for (int i = 0; i < list.size(); ++i) {
        RowReader r(table, list.at(i),
                    many ? QStringLiteral("ExamInfo[%1]").arg(i + 1) : QStringLiteral("ExamInfo"),
                    sources);
        r.setDefault(QStringLiteral("SeverIp"), QStringLiteral("127.0.0.1"));
        // The default exam date is the time of reading.
        r.setDefault(QStringLiteral("考试日期"), QDateTime::currentDateTime().toString(Timestamp));
        for (const char* column : {"DanWei", "CourseName", "XueQi"})
            r.setDefault(QString::fromUtf8(column), QString(QLatin1String("")));
        r.setDefault(QStringLiteral("CourseStyle"), QStringLiteral("QiTa"));
        r.setDefault(QStringLiteral("ChangCi"), QStringLiteral("1"));
        r.setDefault(QStringLiteral("时长"), 60);
        r.setDefault(QStringLiteral("结束否"), QStringLiteral("F"));
        r.setDefault(QStringLiteral("累计时间"), 0);
        // The lab checks run after the defaults, so an omitted 时长 is checked as 60.
        if (ctx.lab) {
            ctx.lab->minutes(r);
            ctx.lab->values(r);
        }
        table.rows << r.row();
    }
}

// 学号 and 教学班号 name folders and files on the workstation and the exam
// server: a value that cannot would make a paper the client never uploads.
void checkNamesFolder(const RowReader& r, const QString& column) {
    // Counted in UTF-8 bytes, so 22 Chinese characters (66 bytes) already fail.
    constexpr int MaxBytes = 64;
    if (!r.given(column) || r.value(column).isNull())
        return;
    const QString value = r.text(column);
    const qsizetype bytes = value.toUtf8().size();
    if (bytes > MaxBytes)
        fail(r.field(column), Texts::tr("'%1' is %2 bytes long; at most %3, it names a folder")
                                  .arg(value)
                                  .arg(bytes)
                                  .arg(MaxBytes));
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control)
            fail(r.field(column), Texts::tr("contains a control character; it names a folder"));
        if (c.isSpace())
            fail(r.field(column), Texts::tr("'%1' contains a blank; it names a folder").arg(value));
        if (c == u'/' || c == u'\\')
            fail(r.field(column), Texts::tr("'%1' contains / or \\; it names a folder").arg(value));
    }
    // Any .. inside, as in a..b, is refused too.
    if (value == QLatin1String(".") || value.contains(QLatin1String("..")))
        fail(r.field(column), Texts::tr("'%1' cannot name a folder (. or ..)").arg(value));
}

void readRoster(PlannedTable& table, const QJsonValue& json, const Context& ctx) {
    const Sources& sources = ctx.sources;
    const QJsonArray list = listOf(json, table.schema->name);
    // Maps a trimmed 学号 to its 1-based row, so the error for a repeat names the first occurrence.
    QHash<QString, int> seen;
    for (int i = 0; i < list.size(); ++i) {
        RowReader r(table, list.at(i), QStringLiteral("StuInfo[%1]").arg(i + 1), sources);
        const QString number = QStringLiteral("学号");
        r.require(number);
        r.require(QStringLiteral("姓名"));
        r.require(QStringLiteral("教学班号"));
        r.setDefault(QStringLiteral("班名"), QString(QLatin1String("")));
        checkNamesFolder(r, number);
        checkNamesFolder(r, QStringLiteral("教学班号"));
        if (ctx.lab) {
            ctx.lab->studentNumber(r, number);
            ctx.lab->className(r, QStringLiteral("教学班号"), true);
            ctx.lab->className(r, QStringLiteral("班名"), false);
            ctx.lab->values(r);
        }
        const QString key = r.text(number).trimmed();
        // Empty numbers are not checked for repeats.
        if (!key.isEmpty()) {
            if (seen.contains(key))
                fail(r.field(number),
                     Texts::tr("%1 is already StuInfo[%2]").arg(key).arg(seen.value(key)));
            seen.insert(key, i + 1);
        }
        table.rows << r.row();
    }
}

void readLogins(PlannedTable& table, const QJsonValue& json, const Context& ctx) {
    const QJsonArray list = listOf(json, table.schema->name);
    for (int i = 0; i < list.size(); ++i) {
        const RowReader r(table, list.at(i), QStringLiteral("LoginInfo[%1]").arg(i + 1),
                          ctx.sources);
        if (ctx.lab)
            ctx.lab->values(r);
        table.rows << r.row();
    }
}

// One row per question type, counted from the questions given; an object
// patches those rows by type name, a list replaces them all.
void readQuestionStyle(PlannedTable& table, const QJsonValue& json,
                       const QHash<QString, int>& counts, const Sources& sources) {
    const QString name = QStringLiteral("题型名称");
    // A list replaces the generated rows, and each of its rows must give 题型名称.
    if (json.isArray()) {
        const QJsonArray list = json.toArray();
        for (int i = 0; i < list.size(); ++i) {
            RowReader r(table, list.at(i), QStringLiteral("QuestionStyle[%1]").arg(i + 1), sources);
            r.require(name);
            table.rows << r.row();
        }
        return;
    }
    if (!json.isUndefined() && !json.isObject())
        fail(QStringLiteral("QuestionStyle"),
             Texts::tr("must be a list of rows or an object of changes by type name"));
    const QJsonObject patches = json.toObject();
    // Patch keys must be known question types.
    for (auto it = patches.begin(); it != patches.end(); ++it)
        if (!isComment(it.key()) && !questionTypes().contains(it.key()))
            fail(QStringLiteral("QuestionStyle.") + it.key(),
                 Texts::tr("not a question type (use a list of rows for other names)"));
    for (const QString& type : questionTypes()) {
        const QString where = QStringLiteral("QuestionStyle.") + type;
        const QJsonValue patch = patches.value(type);
        // The type name comes from the key, so a patch may not set it.
        if (patch.toObject().contains(name))
            fail(where + QLatin1Char('.') + name, Texts::tr("given by the key"));
        RowReader r(table, patch.isUndefined() ? QJsonValue(QJsonObject()) : patch, where, sources);
        // A type without questions gets 数量 0 and 可用 0 unless the patch says otherwise.
        const int count = counts.value(type);
        r.setDefault(name, type);
        r.setDefault(QStringLiteral("数量"), count);
        r.setDefault(QStringLiteral("可用"), count > 0 ? 1 : 0);
        table.rows << r.row();
    }
}

QString targetPath(const QString& key) {
    const QString where = QStringLiteral("files[\"%1\"]").arg(key);
    // Keys are cleaned first, so "a/../b" becomes "b". A path leaving the paper folder, or the
    // database's own name or a name beginning ExamStuDB.db-, is refused.
    const QString clean = QDir::cleanPath(key);
    if (key.isEmpty() || QDir::isAbsolutePath(key) || clean == QLatin1String("..") ||
        clean.startsWith(QLatin1String("../")) || clean == QLatin1String("."))
        fail(where, Texts::tr("must be a path inside the paper folder"));
    if (clean == QLatin1String("ExamStuDB.db") || clean.startsWith(QLatin1String("ExamStuDB.db-")))
        fail(where, Texts::tr("is the exam database's own name"));
    return clean;
}

QByteArray generatedImage(const QJsonObject& o, const QString& target, const QString& where) {
    const QJsonArray size = o.value(QLatin1String("image")).toArray();
    // For a short array, at() yields undefined, which wholeNumber rejects; the size() test catches
    // longer arrays.
    const auto w = wholeNumber(size.at(0)), h = wholeNumber(size.at(1));
    if (size.size() != 2 || !w || !h || *w < 1 || *h < 1 || *w > 10000 || *h > 10000)
        fail(where + QStringLiteral(".image"), Texts::tr("must be [width, height] in pixels"));
    const QColor color(o.value(QLatin1String("color")).toString(QStringLiteral("#4a7ab5")));
    if (!color.isValid())
        fail(where + QStringLiteral(".color"), Texts::tr("must be a colour such as #4a7ab5"));
    QImage image(int(*w), int(*h), QImage::Format_RGB32);
    image.fill(color);
    // The format follows the target's suffix, so pic.png is written as PNG. A suffix QImageWriter
    // cannot write fails.
    const QByteArray format = QFileInfo(target).suffix().toLower().toLatin1();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter::supportedImageFormats().contains(format) || !image.save(&buffer, format))
        fail(where,
             Texts::tr("cannot write a picture of type '%1'").arg(QString::fromLatin1(format)));
    return bytes;
}

PlannedFile plannedFile(const QString& key, const QJsonValue& v, const Sources& sources) {
    const QString where = QStringLiteral("files[\"%1\"]").arg(key);
    PlannedFile f;
    f.target = targetPath(key);
    if (v.isString()) {
        // A plain string becomes the file's content as UTF-8.
        f.bytes = v.toString().toUtf8();
        return f;
    }
    const QJsonObject o = v.toObject();
    // {"folder": false} does not match here and falls through to the final error.
    if (v.isObject() && o.size() == 1 && o.value(QLatin1String("folder")).toBool()) {
        f.source = PlannedFile::Source::Folder;
        return f;
    }
    if (v.isObject() && o.size() == 1 && o.value(QLatin1String("from")).isString()) {
        f.source = PlannedFile::Source::Copy;
        f.from = sourcePath(sources.dir, o.value(QLatin1String("from")).toString());
        // Thrown as SourceError so that Marking mode can list it instead of failing.
        if (!QFileInfo::exists(f.from))
            throw SourceError(where + Texts::tr(".from: '%1' not found").arg(f.from));
        return f;
    }
    if (v.isObject() && o.contains(QLatin1String("image")) &&
        (o.size() == 1 || (o.size() == 2 && o.contains(QLatin1String("color"))))) {
        f.bytes = generatedImage(o, f.target, where);
        return f;
    }
    if (v.isObject())
        if (const auto bytes = bytesValue(o, where, sources)) {
            f.bytes = *bytes;
            return f;
        }
    fail(where, Texts::tr("must be text, {\"from\": ...}, {\"image\": [w, h]}, "
                          "{\"folder\": true}, {\"base64\": ...} or {\"hex\": ...}"));
}

struct Omissions {
    QSet<QString> tables;
    QSet<QString> columns; // "Table.Column"
    QSet<QString> files;
};

Omissions readOmissions(const QJsonValue& json) {
    Omissions o;
    if (json.isUndefined())
        return o;
    const QJsonArray list = listOf(json, Omit);
    for (int i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("omit[%1]").arg(i + 1);
        const QString item = list.at(i).toString();
        if (item == BatchNames[0] || item == BatchNames[1]) {
            o.files << item;
            continue;
        }
        // Split at the first dot: the part before names the table, the rest the column.
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        const TableSchema* table = findTable(dot < 0 ? item : item.left(dot));
        if (!table)
            fail(where, Texts::tr("'%1' is not a table, a Table.Column or a batch file").arg(item));
        if (dot < 0)
            o.tables << item;
        else if (table->column(item.mid(dot + 1)))
            o.columns << item;
        else
            fail(where, Texts::tr("%1 has no column %2").arg(table->name, item.mid(dot + 1)));
    }
    return o;
}

void readOptions(const QJsonValue& json, Context& ctx) {
    // An absent options key gives an empty object and leaves the defaults in place.
    const QJsonObject o = json.toObject();
    if (!json.isUndefined() && !json.isObject())
        fail(Options, Texts::tr("must be an object"));
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString where = Options + QLatin1Char('.') + it.key();
        if (it.key() == QLatin1String("ids")) {
            // A non-text value reads as empty and fails as an unknown choice.
            const QString ids = it.value().toString();
            if (ids == QLatin1String("null"))
                ctx.ids = Ids::Null;
            else if (ids == QLatin1String("zero"))
                ctx.ids = Ids::Zero;
            else if (ids == QLatin1String("numbered"))
                ctx.ids = Ids::Numbered;
            else
                fail(where, Texts::tr("must be \"null\", \"zero\" or \"numbered\""));
        } else if (it.key() == QLatin1String("keys")) {
            const QString keys = it.value().toString();
            if (keys != QLatin1String("included") && keys != QLatin1String("withheld"))
                fail(where, Texts::tr("must be \"included\" or \"withheld\""));
            ctx.keysWithheld = keys == QLatin1String("withheld");
        } else if (it.key() == QLatin1String("points")) {
            const QJsonObject points = it.value().toObject();
            if (!it.value().isObject())
                fail(where, Texts::tr("must be an object of points by question type"));
            for (auto p = points.begin(); p != points.end(); ++p) {
                if (isComment(p.key()))
                    continue;
                if (!isObjectiveTable(p.key()))
                    fail(where + QLatin1Char('.') + p.key(),
                         Texts::tr("not an objective question type"));
                ctx.points.insert(p.key(),
                                  positiveNumber(p.value(), where + QLatin1Char('.') + p.key()));
            }
        } else if (it.key() == QLatin1String("checkFiles")) {
            if (!it.value().isBool())
                fail(where, Texts::tr("must be true or false"));
            ctx.checkFiles = it.value().toBool();
        } else if (!isComment(it.key())) {
            fail(where, Texts::tr("unknown option"));
        }
    }
}

QJsonObject parse(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        const QByteArray before = json.left(error.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(error.offset - before.lastIndexOf('\n'));
        fail(QString(),
             Texts::tr("line %1, column %2: %3").arg(line).arg(column).arg(error.errorString()));
    }
    if (!doc.isObject())
        fail(QString(), Texts::tr("the description must be a JSON object"));
    return doc.object();
}

} // namespace

bool isObjectiveTable(const QString& table) {
    return table == tables::DXT || table == tables::DUOXT || table == tables::PDT ||
           table == tables::TKT;
}

// Looks the column up among the kept columns. An omitted column or a row out of range gives a null
// QVariant.
QVariant PlannedTable::value(qsizetype row, const QString& column) const {
    for (qsizetype c = 0; c < columns.size(); ++c)
        if (columns[c].name == column)
            return rows.value(row).value(c);
    return QVariant();
}

Plan readDescription(const QByteArray& json, const QString& sourceDir, ReadMode mode,
                     const QString& nameEncoding) {
    const QJsonObject doc = parse(json);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString& key = it.key();
        // Top-level keys are checked before anything is read, so a misspelt key fails even when
        // the rest would fail later.
        if (!isComment(key) && !findTable(key) && key != Omit && key != Options && key != Files)
            fail(QString(), Texts::tr("unknown key '%1' (expected a table name, \"files\", "
                                      "\"omit\" or \"options\")")
                                .arg(key));
    }

    Plan plan;
    Context ctx;
    // Only Marking mode gets the missing list; in other modes a SourceError propagates.
    const Sources sources{sourceDir, mode == ReadMode::Marking ? &plan.missing : nullptr};
    ctx.sources = sources;
    if (mode == ReadMode::LabPaper)
        ctx.lab = LabChecks{nameEncoding};
    ctx.plan = &plan;
    readOptions(doc.value(Options), ctx);
    plan.keysWithheld = ctx.keysWithheld;
    const Omissions omit = readOmissions(doc.value(Omit));

    QHash<QString, int> counts;
    PlannedTable* style = nullptr;
    // Tables follow examTables() order. An omitted table that still has rows in the description is
    // an error.
    for (const TableSchema& schema : examTables()) {
        if (omit.tables.contains(schema.name)) {
            if (doc.contains(schema.name))
                fail(schema.name, Texts::tr("the table is left out (omit) but has rows"));
            continue;
        }
        PlannedTable table;
        table.schema = &schema;
        for (const Column& c : schema.columns)
            if (!omit.columns.contains(schema.name + QLatin1Char('.') + c.name))
                table.columns << c;
        plan.tables << table;
    }
    // Questions first: QuestionStyle counts them.
    for (PlannedTable& table : plan.tables) {
        const QString& name = table.schema->name;
        // A question table absent from the description keeps no rows and no count. ExamInfo is
        // read even when absent, so it always gets defaults.
        if (table.schema->isQuestionTable() && doc.contains(name)) {
            readQuestions(table, doc.value(name), ctx);
            counts.insert(name, int(table.rows.size()));
        } else if (name == QLatin1String("ExamInfo")) {
            readExamInfo(table, doc.value(name), ctx);
        } else if (name == QLatin1String("StuInfo") && doc.contains(name)) {
            readRoster(table, doc.value(name), ctx);
        } else if (name == QLatin1String("LoginInfo") && doc.contains(name)) {
            readLogins(table, doc.value(name), ctx);
        } else if (name == QLatin1String("QuestionStyle")) {
            // The pointer stays valid because plan.tables gets no more entries after this loop.
            style = &table;
        }
    }
    if (style)
        readQuestionStyle(*style, doc.value(style->schema->name), counts, sources);
    // Lab papers must have a question; an empty roster only warns.
    if (ctx.lab) {
        int questions = 0;
        for (const int n : std::as_const(counts))
            questions += n;
        if (questions == 0)
            fail(QString(), Texts::tr("the paper has no questions"));
        const bool roster = std::any_of(plan.tables.begin(), plan.tables.end(), [](const auto& t) {
            return t.schema->name == QLatin1String("StuInfo") && !t.rows.isEmpty();
        });
        if (!roster)
            plan.warnings << Texts::tr("StuInfo: no students; no one can log in until a "
                                       "roster is added");
    }

    // The data folder is always planned first, then the batch files that omit leaves in.
    plan.files << PlannedFile{QStringLiteral("data"), PlannedFile::Source::Folder, {}, {}};
    const QString actions[] = {QStringLiteral("removable storage blocked"),
                               QStringLiteral("removable storage freed")};
    for (int i = 0; i < 2; ++i)
        if (!omit.files.contains(BatchNames[i]))
            plan.files << PlannedFile{BatchNames[i],
                                      PlannedFile::Source::Bytes,
                                      standInBatch(BatchNames[i], actions[i]),
                                      {}};
    const QJsonValue files = doc.value(Files);
    if (!files.isUndefined() && !files.isObject())
        fail(Files, Texts::tr("must be an object of paths"));
    const QJsonObject fileMap = files.toObject();
    // In Marking mode a missing source is recorded and the remaining files are still read.
    for (auto it = fileMap.begin(); it != fileMap.end(); ++it) {
        try {
            plan.files << plannedFile(it.key(), it.value(), sources);
        } catch (const SourceError& e) {
            if (!sources.missing)
                throw;
            *sources.missing << e.message();
        }
    }
    return plan;
}

} // namespace lumora::paper
