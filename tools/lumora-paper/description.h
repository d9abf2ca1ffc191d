#pragma once

#include "exam_db/schema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumora::paper {

// What marking needs of one objective question; the description gives it,
// the database need not (withheld keys).
struct QuestionKey {
    double points = 1;
    QString letters;           // 单选题, 任选题: the correct letters, as described
    int judgement = 0;         // 判断题: 1 正确, 2 错误, 0 none given
    QList<QStringList> blanks; // 填空题: the accepted answers of each blank
};

// One table as it will be created: the columns kept and the rows in their order.
struct PlannedTable {
    const TableSchema* schema = nullptr;
    QList<Column> columns;
    QList<QVariantList> rows;
    QList<QuestionKey> keys; // one per row of an objective table

    // The planned value of a column of a row; null when the column is left out.
    QVariant value(qsizetype row, const QString& column) const;
};

// A file or folder placed in the paper folder (target relative to dbf/).
struct PlannedFile {
    enum class Source { Bytes, Copy, Folder };
    QString target;
    Source source = Source::Bytes;
    QByteArray bytes;
    QString from; // absolute source path for Copy
};

// A file the questions name, checked once everything is in place.
struct FileCheck {
    QString where;  // e.g. OFFICE操作题[2].素材名
    QString target; // relative to dbf/
    bool folder = false;
    bool picture = false;
};

struct Plan {
    QList<PlannedTable> tables;
    // 答案 and 答案值 are stored Null unless "options": {"keys": "included"}.
    bool keysWithheld = true;
    QList<PlannedFile> files;
    QList<FileCheck> checks;
    // Read for marking: the files named that could not be read, left out.
    QStringList missing;
    // A lab paper that builds but may not be what the office meant.
    QStringList warnings;
};

enum class ReadMode {
    Build,    // every file named must be read; values as given (papers of odd shape for tests)
    LabPaper, // as Build, and values the client on a workstation cannot use are refused
    Marking,  // files that cannot be read are listed in Plan::missing
};

// Reads a paper description (JSON); relative source files are looked up in
// `sourceDir`. Throws PaperError naming the field and the question.
// `nameEncoding` is how the client sends folder and file names (the
// setting server/name_encoding), which class numbers and names must fit.
Plan readDescription(const QByteArray& json, const QString& sourceDir,
                     ReadMode mode = ReadMode::Build,
                     const QString& nameEncoding = QStringLiteral("GBK"));

// The four objective tables, whose rows carry a QuestionKey.
bool isObjectiveTable(const QString& table);

} // namespace lumora::paper
