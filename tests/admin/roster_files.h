/*
 * Test helpers that write roster input files: text in UTF-8 or GBK, and an unkeyed SQLite table
 * filled through bound parameters, along with the roster's column names in the order the window
 * writes them.
 */
#pragma once

#include "exam_db/database.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QStringEncoder>
#include <QStringList>
#include <QVariantList>

namespace lumora::test {

// Writes `text` to `path` in UTF-8 or, with `gbk`, in GBK.
inline void writeText(const QString& path, const QString& text, bool gbk = false) {
    QFile f(path);
    // Any failure ends the test run through qFatal, so callers need no error checks.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray bytes = text.toUtf8();
    if (gbk) {
        QStringEncoder encode("GBK");
        bytes = encode(text);
    }
    f.write(bytes);
}

// A plain (unkeyed) SQLite file holding `table` with `columns` and `rows`.
inline void writeSqliteRoster(const QString& path, const QString& table, const QStringList& columns,
                              const QList<QVariantList>& rows) {
    // Removed first because sqlite3_open opens an existing file, where CREATE TABLE would find the
    // table already there.
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        qFatal("cannot create %s", qPrintable(path));
    // Prepares, binds and steps one statement to completion; any error ends the run, giving the
    // SQL and SQLite's message.
    const auto exec = [&](const QString& sql, const QVariantList& params) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
        // Parameters are numbered from 1. Null, int and double keep their types; anything else is
        // bound as UTF-8 text, which SQLITE_TRANSIENT makes SQLite copy before the temporary bytes
        // go.
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params.at(i);
            if (v.isNull())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Int)
                sqlite3_bind_int(st, i + 1, v.toInt());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else
                sqlite3_bind_text(st, i + 1, v.toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
        sqlite3_finalize(st);
    };
    QStringList quoted, marks;
    for (const QString& c : columns) {
        // Each name is double-quoted as an identifier; for the four roster columns the insert
        // reads VALUES (?,?,?,?).
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    exec(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table, quoted.join(u',')), {});
    for (const QVariantList& row : rows)
        exec(QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(table, marks.join(u',')), row);
    sqlite3_close(db);
}

// The four columns of a roster in the order the window writes them.
inline const QStringList& rosterColumns() {
    static const QStringList c{QStringLiteral("班名"), QStringLiteral("学号"),
                               QStringLiteral("姓名"), QStringLiteral("教学班号")};
    return c;
}

} // namespace lumora::test
