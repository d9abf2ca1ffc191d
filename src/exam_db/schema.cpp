/*
 * Describes every table of an exam database as a fixed list of TableSchema values, built once on
 * first use, and offers lookup by table and column name. The question tables reuse shared column
 * builders, so tables of the same kind have the same columns. createStatement() turns a table's
 * name and a chosen list of its columns into CREATE TABLE text, and maps each Kind to a column
 * type.
 */
#include "schema.h"

#include "exam_db/layout.h"

namespace lumora::paper {
namespace {

// The four leading columns shared by the choice, fill-in and true/false tables.
QList<Column> objectiveStem() {
    return {{QStringLiteral("ID"), Kind::Integer},
            {QStringLiteral("题干"), Kind::Text},
            {QStringLiteral("有题图"), Kind::Truth},
            {QStringLiteral("题图"), Kind::Blob}};
}

QList<Column> choiceColumns() {
    // Produces 13 columns: the 4 stem columns, options A to E, and 4 more. Both choice tables use
    // this list.
    QList<Column> c = objectiveStem();
    for (const char* letter : {"A", "B", "C", "D", "E"})
        c << Column{QString::fromLatin1(letter), Kind::Text};
    c << Column{QStringLiteral("答案"), Kind::Text}
      << Column{QStringLiteral("答案值"), Kind::Integer}
      << Column{QStringLiteral("回答"), Kind::Text}
      << Column{QStringLiteral("标记"), Kind::Integer};
    return c;
}

QList<Column> fillInColumns() {
    // Produces 11 columns: the 4 stem columns, 2 integers, then five answer columns numbered 1 to
    // 5.
    QList<Column> c = objectiveStem();
    c << Column{QStringLiteral("标记"), Kind::Integer}
      << Column{QStringLiteral("空个数"), Kind::Integer};
    for (int i = 1; i <= 5; ++i)
        c << Column{QStringLiteral("空%1回答").arg(i), Kind::Text};
    return c;
}

QList<TableSchema> buildTables() {
    // These helpers build a Column of one Kind from a UTF-8 literal.
    const auto text = [](const char* n) { return Column{QString::fromUtf8(n), Kind::Text}; };
    const auto integer = [](const char* n) { return Column{QString::fromUtf8(n), Kind::Integer}; };
    const auto truth = [](const char* n) { return Column{QString::fromUtf8(n), Kind::Truth}; };
    const auto date = [](const char* n) { return Column{QString::fromUtf8(n), Kind::DateTime}; };
    const auto blob = [](const char* n) { return Column{QString::fromUtf8(n), Kind::Blob}; };
    // The leading ID column of the four tables that do not start with the stem columns.
    const Column id = integer("ID");

    // The order is four shared tables followed by the eight question tables, in the same order as
    // questionTypes(). The true/false table is the stem plus two integer columns, 6 in all.
    return {
        {QStringLiteral("ExamInfo"),
         {text("SeverIp"), date("考试日期"), text("DanWei"), text("CourseName"),
          text("CourseStyle"), text("XueQi"), text("ChangCi"), integer("时长"), text("结束否"),
          integer("累计时间")}},
        {QStringLiteral("QuestionStyle"), {text("题型名称"), integer("数量"), truth("可用")}},
        {QStringLiteral("StuInfo"), {text("学号"), text("姓名"), text("班名"), text("教学班号")}},
        {QStringLiteral("LoginInfo"),
         {text("学号"), text("姓名"), text("班名"), text("教学班号"), date("进入时间"),
          text("LocalIP"), text("LocalHost"), text("LocalMAC")}},
        {tables::DXT, choiceColumns()},
        {tables::DUOXT, choiceColumns()},
        {tables::TKT, fillInColumns()},
        {tables::PDT, objectiveStem() << integer("回答") << integer("标记")},
        {tables::JianDa, {id, text("题干"), text("回答")}},
        {tables::OFFICE, {id, text("题干"), text("样例名"), text("素材名")}},
        {tables::ChengXuSJ,
         {id, text("题干"), text("样例名"), text("回答"), truth("要图片"), blob("结果图片"),
          truth("要文件"), text("结果文件名")}},
        {tables::SheJiCZ,
         {id, text("题干"), text("样例名"), text("素材文件夹名"), text("结果文件名")}},
    };
}

} // namespace

const Column* TableSchema::column(const QString& n) const {
    // The name match is exact and case-sensitive. The returned pointer points into `columns`, and
    // it is null when nothing matches.
    for (const Column& c : columns)
        if (c.name == n)
            return &c;
    return nullptr;
}

bool TableSchema::isQuestionTable() const {
    // A table is a question table when its name appears in questionTypes(). The check is
    // case-sensitive.
    return questionTypes().contains(name);
}

const QList<TableSchema>& examTables() {
    // The list is built on the first call only, so the pointers returned by findTable() stay valid
    // for the whole run.
    static const QList<TableSchema> all = buildTables();
    return all;
}

const TableSchema* findTable(const QString& name) {
    // The search is linear and case-sensitive, and an unknown name gives nullptr.
    for (const TableSchema& t : examTables())
        if (t.name == name)
            return &t;
    return nullptr;
}

const QStringList& questionTypes() {
    static const QStringList names{tables::DXT,       tables::DUOXT,  tables::TKT,
                                   tables::PDT,       tables::JianDa, tables::OFFICE,
                                   tables::ChengXuSJ, tables::SheJiCZ};
    return names;
}

QString quotedName(const QString& name) {
    QString n = name;
    // The name is wrapped in double quotes, with each inner quote doubled: a"b becomes "a""b".
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Only the columns passed in are used, not `table.columns`. Integer and Truth map to INTEGER, Blob
// to BLOB, and Text and DateTime to TEXT.
QString createStatement(const TableSchema& table, const QList<Column>& columns) {
    QStringList defs;
    for (const Column& c : columns) {
        const char* type = c.kind == Kind::Integer || c.kind == Kind::Truth ? "INTEGER"
                           : c.kind == Kind::Blob                           ? "BLOB"
                                                                            : "TEXT";
        defs << quotedName(c.name) + QLatin1Char(' ') + QLatin1String(type);
    }
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quotedName(table.name), defs.join(QStringLiteral(", ")));
}

} // namespace lumora::paper
