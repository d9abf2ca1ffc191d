/*
 * Maps each question type to its table, rewrites a question table in ID order through a temporary
 * copy, and gives QuestionCursor, which owns a Recordset over one question table. The cursor
 * forwards its opening, moving and writing to that Recordset and adds one accessor per column,
 * turning Null into a default where a window needs a plain value. Multi-step writes go through
 * atomically, which wraps them in one transaction and, on failure, drops pending values and closes
 * the cursor before passing the error on.
 */
#include "exam_db/question_store.h"

#include "exam_db/database.h"
#include "exam_db/identifier.h"
#include "exam_db/recordset.h"

namespace lumora {
namespace {

const QString ColId = QStringLiteral("ID");
const QString ColStem = QStringLiteral("题干");
const QString ColAnswer = QStringLiteral("回答");
const QString ColState = QStringLiteral("标记");
const QString ColHasRichStem = QStringLiteral("有题图");
const QString ColRichStem = QStringLiteral("题图");
const QString ColKey = QStringLiteral("答案");
const QString ColKeyValue = QStringLiteral("答案值");
const QString ColBlankCount = QStringLiteral("空个数");
const QString ColSampleName = QStringLiteral("样例名");
const QString ColMaterialName = QStringLiteral("素材名");
const QString ColMaterialFolder = QStringLiteral("素材文件夹名");
const QString ColResultFileName = QStringLiteral("结果文件名");
const QString ColWantsScreenshot = QStringLiteral("要图片");
const QString ColWantsResultFile = QStringLiteral("要文件");
const QString ColScreenshot = QStringLiteral("结果图片");

// Index 1 gives "A" and 5 gives "E".
QString optionColumn(int index) {
    return QString(QChar(u'A' + index - 1));
}

// E.g. index 2 gives "空2回答".
QString blankColumn(int index) {
    return QStringLiteral("空%1回答").arg(index);
}

} // namespace

QString questionTable(QuestionType type) {
    switch (type) {
    case QuestionType::SingleChoice:
        return QStringLiteral("单选题");
    case QuestionType::MultipleChoice:
        return QStringLiteral("任选题");
    case QuestionType::TrueFalse:
        return QStringLiteral("判断题");
    case QuestionType::FillIn:
        return QStringLiteral("填空题");
    case QuestionType::ShortAnswer:
        return QStringLiteral("简答题");
    case QuestionType::Office:
        return QStringLiteral("OFFICE操作题");
    case QuestionType::Programming:
        return QStringLiteral("程序设计题");
    case QuestionType::Design:
        return QStringLiteral("设计操作题");
    }
    // Reached only for a value outside the enum; the empty name then fails in any query built from
    // it.
    return {};
}

void relayQuestionTable(Database& db, QuestionType type,
                        const std::function<void(int)>& afterStep) {
    const QString t = quotedIdentifier(questionTable(type));
    // Lets callers pass no afterStep; an empty function is skipped.
    const auto step = [&](int n) {
        if (afterStep)
            afterStep(n);
    };
    // The copy lives in the temporary schema: a backup table that an earlier
    // interrupted program left in the paper never stands in the way.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.backup"));
    // The backup gets the same columns in the same order as the source, so INSERT ... SELECT *
    // below lines up column by column.
    db.exec(QStringLiteral("CREATE TEMP TABLE backup AS SELECT * FROM %1 ORDER BY ID").arg(t));
    step(1);
    // Deleting and inserting back, rather than dropping and re-creating,
    // keeps the table's column types and constraints.
    db.exec(QStringLiteral("DELETE FROM %1").arg(t));
    step(2);
    // The backup's rowids follow the order it was filled in, which was by ID, so reading it by
    // rowid inserts the rows in ID order.
    db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM temp.backup ORDER BY rowid").arg(t));
    step(3);
    db.exec(QStringLiteral("DROP TABLE temp.backup"));
}

QuestionCursor::QuestionCursor(Database& db, QuestionType type)
    : db_(db), type_(type), rs_(std::make_unique<Recordset>(db)) {}

QuestionCursor::~QuestionCursor() = default;

void QuestionCursor::open() {
    rs_->open(QStringLiteral("SELECT * FROM ") + quotedIdentifier(questionTable(type_)));
}

bool QuestionCursor::isOpen() const {
    return rs_->isOpen();
}

void QuestionCursor::close() {
    rs_->close();
}

void QuestionCursor::cancelUpdate() {
    rs_->cancelUpdate();
}

void QuestionCursor::update() {
    rs_->update();
}

int QuestionCursor::count() const {
    return rs_->recordCount();
}

bool QuestionCursor::eof() const {
    return rs_->eof();
}

bool QuestionCursor::bof() const {
    return rs_->bof();
}

int QuestionCursor::position() const {
    return rs_->position();
}

void QuestionCursor::moveFirst() {
    rs_->moveFirst();
}

void QuestionCursor::moveNext() {
    rs_->moveNext();
}

void QuestionCursor::movePrevious() {
    rs_->movePrevious();
}

void QuestionCursor::moveLast() {
    rs_->moveLast();
}

void QuestionCursor::move(int index) {
    rs_->move(index);
}

void QuestionCursor::atomically(const std::function<void()>& work) {
    try {
        // tx lives inside the try, so its destructor runs, uncommitted, before the handler touches
        // the cursor.
        Database::Transaction tx(db_);
        work();
        tx.commit();
    } catch (...) {
        // Rolled back; the rows still hold values that never landed.
        rs_->cancelUpdate();
        rs_->close();
        // Rethrows the original exception unchanged.
        throw;
    }
}

void QuestionCursor::numberRows(int limit) {
    rs_->moveFirst();
    // Each row is written before moving on; fewer rows than limit simply stop at the end. With
    // limit 3 over five rows, the first three get 1, 2, 3 and rows four and five keep their IDs.
    for (int k = 1; k <= limit && !rs_->eof(); ++k) {
        rs_->setValue(ColId, k);
        rs_->update();
        rs_->moveNext();
    }
    rs_->moveFirst();
}

QVariant QuestionCursor::id() const {
    return rs_->value(ColId);
}

void QuestionCursor::setId(int id) {
    rs_->setValue(ColId, id);
}

QString QuestionCursor::stem() const {
    return rs_->value(ColStem).toString();
}

QVariant QuestionCursor::answer() const {
    return rs_->value(ColAnswer);
}

void QuestionCursor::setAnswer(const QVariant& answer) {
    rs_->setValue(ColAnswer, answer);
}

int QuestionCursor::state() const {
    const QVariant v = rs_->value(ColState);
    // A Null mark reads as Unanswered (0).
    return v.isNull() ? Unanswered : v.toInt();
}

void QuestionCursor::setState(int state) {
    rs_->setValue(ColState, state);
}

bool QuestionCursor::hasRichStem() const {
    const QVariant v = rs_->value(ColHasRichStem);
    // A Null flag counts as no rich stem.
    return !v.isNull() && v.toBool();
}

QByteArray QuestionCursor::richStem() const {
    return rs_->value(ColRichStem).toByteArray();
}

QVariant QuestionCursor::option(int index) const {
    return rs_->value(optionColumn(index));
}

void QuestionCursor::setOption(int index, const QVariant& text) {
    rs_->setValue(optionColumn(index), text);
}

// Stops at the first Null option after least. With least 2, C and D set and E Null, the result is
// 4; a least of 5 or more comes back unchanged.
int QuestionCursor::optionCount(int least) const {
    int n = least;
    while (n < 5 && !option(n + 1).isNull())
        ++n;
    return n;
}

QVariant QuestionCursor::key() const {
    return rs_->value(ColKey);
}

void QuestionCursor::setKey(const QVariant& key) {
    rs_->setValue(ColKey, key);
}

QVariant QuestionCursor::keyValue() const {
    return rs_->value(ColKeyValue);
}

void QuestionCursor::setKeyValue(const QVariant& value) {
    rs_->setValue(ColKeyValue, value);
}

QVariant QuestionCursor::blankCount() const {
    return rs_->value(ColBlankCount);
}

QVariant QuestionCursor::blankAnswer(int index) const {
    return rs_->value(blankColumn(index));
}

void QuestionCursor::setBlankAnswer(int index, const QString& text) {
    rs_->setValue(blankColumn(index), text);
}

QVariant QuestionCursor::sampleName() const {
    return rs_->value(ColSampleName);
}

QVariant QuestionCursor::materialName() const {
    return rs_->value(ColMaterialName);
}

QVariant QuestionCursor::materialFolder() const {
    return rs_->value(ColMaterialFolder);
}

QVariant QuestionCursor::resultFileName() const {
    return rs_->value(ColResultFileName);
}

bool QuestionCursor::wantsScreenshot() const {
    // A Null flag converts to false.
    return rs_->value(ColWantsScreenshot).toBool();
}

bool QuestionCursor::wantsResultFile() const {
    return rs_->value(ColWantsResultFile).toBool();
}

QVariant QuestionCursor::screenshot() const {
    return rs_->value(ColScreenshot);
}

void QuestionCursor::setScreenshot(const QByteArray& bytes) {
    rs_->setValue(ColScreenshot, bytes);
}

} // namespace lumora
