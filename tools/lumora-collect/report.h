#pragma once

#include <QString>

namespace lumora::collect {

struct CollectResult;

// One row per student: number, name, class, status, points per objective
// type, total, notes. UTF-8 with a BOM, so spreadsheets read the names.
// Returns an error text, empty when written.
QString writeScoresCsv(const CollectResult& result, const QString& path);

// One self-contained page (no scripts, no links out): per class the students,
// who is missing, who handed in late, violations; a histogram of totals and
// per-question success rates as inline SVG. Returns an error text.
QString writeReportHtml(const CollectResult& result, const QString& path);

struct StudentResult;
// "handed in", "missing" or "broken".
QString statusText(const StudentResult& student);

} // namespace lumora::collect
