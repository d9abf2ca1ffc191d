#pragma once

#include "schema.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

namespace lumora::paper {

// One table as it will be created: the columns kept and the rows in their order.
struct PlannedTable {
    const TableSchema* schema = nullptr;
    QList<Column> columns;
    QList<QVariantList> rows;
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
    QList<PlannedFile> files;
    QList<FileCheck> checks;
};

// Reads a paper description (JSON); relative source files are looked up in
// `sourceDir`. Throws PaperError naming the field and the question.
Plan readDescription(const QByteArray& json, const QString& sourceDir);

} // namespace lumora::paper
