/*
 * Turns a CollectResult into the two outputs of a collection run: a CSV of scores and an HTML
 * report with inline SVG charts. Both write points through number() and use finalArchive() and
 * roomOf() to pick the archive that stands for each student. The HTML groups roster students by
 * teaching class in a QMap, so classes appear in key order, with numbers not on the roster after
 * them. Charts and per-question figures follow, read from StudentResult marks indexed like
 * AnswerKey::questions(). Each writer returns an empty string on success or the save error text.
 */
#include "report.h"

#include "collector.h"
#include "texts.h"
#include "transfer/upload_receipt.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumora::collect {
namespace {

// Rounds to two decimals and strips trailing zeros and a bare point: 3.456 gives 3.46, 2.50 gives
// 2.5 and 100.00 gives 100.
QString number(double v) {
    return QString::number(std::round(v * 100) / 100, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// A spreadsheet would run a cell starting with = + - @ as a formula.
QString csvField(QString text) {
    // A leading quote makes such text a literal, so =SUM(A1) becomes '=SUM(A1).
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.at(0)))
        text.prepend(u'\'');
    // A field with a comma, quote or line break is wrapped in quotes with inner quotes doubled, so
    // a"b,c becomes "a""b,c".
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') ||
        text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

QString save(const QString& path, const QByteArray& bytes) {
    // QSaveFile replaces the target only on commit, so a failed run leaves an earlier file whole.
    // The error text is returned instead of a flag.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return f.errorString();
    return QString();
}

QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

// An invalid time, such as an absent login, prints as empty.
QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// A kind not listed here falls through to empty text.
QString noticeKind(const Notice& n) {
    switch (n.kind) {
    case Notice::Kind::Login:
        return Texts::tr("login");
    case Notice::Kind::DoubleLogin:
        return Texts::tr("second number on one paper");
    case Notice::Kind::RemovableStorage:
        return Texts::tr("removable device");
    }
    return QString();
}

// Bars of equal width with a label under each and a value over each.
QString barChart(const QString& id, const QString& title, const QString& color,
                 const QList<QPair<QString, double>>& bars, double maxValue,
                 const std::function<QString(double)>& valueText) {
    // Sizes are in pixels, and each bar takes 44 with its gap. So ten bars need 40 + 10 * 44 + 8 =
    // 488 across. The SVG is at least 200 wide, and labelSpace leaves room below for slanted
    // labels.
    const int barWidth = 36, gap = 8, height = 180, left = 40, top = 24, labelSpace = 60;
    const int width = left + int(bars.size()) * (barWidth + gap) + gap;
    QString svg = QStringLiteral("<svg id=\"%1\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\" "
                                 "width=\"%2\" height=\"%3\" viewBox=\"0 0 %2 %3\">"
                                 "<title>%4</title>")
                      .arg(id)
                      .arg(std::max(width, 200))
                      .arg(top + height + labelSpace)
                      .arg(esc(title));
    // The baseline runs at y = top + height = 204, from the left margin to the last bar.
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#333\"/>")
               .arg(left)
               .arg(top + height)
               .arg(width);
    for (int i = 0; i < bars.size(); ++i) {
        const double v = bars[i].second;
        // Heights scale to maxValue: 3 of 4 gives round(180 * 3 / 4) = 135, drawn from y = 204 -
        // 135 = 69 down to the baseline. A non-positive maxValue draws flat bars.
        const int h = maxValue > 0 ? int(std::round(height * v / maxValue)) : 0;
        const int x = left + gap + i * (barWidth + gap);
        svg += QStringLiteral("<rect class=\"bar\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                              "fill=\"%5\"><title>%6: %7</title></rect>")
                   .arg(x)
                   .arg(top + height - h)
                   .arg(barWidth)
                   .arg(h)
                   .arg(color, esc(bars[i].first), esc(valueText(v)));
        svg += QStringLiteral(
                   "<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"middle\">%3</text>")
                   .arg(x + barWidth / 2)
                   .arg(top + height - h - 4)
                   .arg(esc(valueText(v)));
        // The label is anchored at its end and rotated -45 degrees around a point 14 pixels under
        // the baseline, so it slants away below its bar.
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"end\" "
                              "transform=\"rotate(-45 %1 %2)\">%3</text>")
                   .arg(x + barWidth / 2)
                   .arg(top + height + 14)
                   .arg(esc(bars[i].first));
    }
    return svg + QStringLiteral("</svg>");
}

QString histogram(const CollectResult& r) {
    const double maxTotal = r.key.maxTotal();
    const int bins = 10;
    QList<int> counts(bins, 0);
    for (const StudentResult& s : r.students) {
        // Papers without marks are not counted.
        if (!s.hasMarks)
            continue;
        // Ten equal bins cover 0 to maxTotal, and a full score, which would give bin 10, is kept
        // in the last. Out of 40, a total of 23 falls in bin 5 (20–24) and 40 in bin 9. With no
        // points at all, every paper goes to bin 0.
        const int bin = maxTotal > 0 ? std::min(bins - 1, int(s.marks.total / maxTotal * bins)) : 0;
        ++counts[bin];
    }
    QList<QPair<QString, double>> bars;
    for (int b = 0; b < bins; ++b)
        bars << qMakePair(QStringLiteral("%1–%2").arg(number(maxTotal * b / bins),
                                                      number(maxTotal * (b + 1) / bins)),
                          double(counts[b]));
    // The scale is at least 1, so a run with no marked papers still draws a chart.
    const int most = *std::max_element(counts.begin(), counts.end());
    return barChart(QStringLiteral("histogram"), Texts::tr("Totals"), QStringLiteral("#4a7ab5"),
                    bars, std::max(most, 1), [](double v) { return QString::number(int(v)); });
}

QString successRates(const CollectResult& r) {
    QList<QPair<QString, double>> bars;
    for (const QString& table : AnswerKey::objectiveTables()) {
        const QList<KeyedQuestion>& questions = r.key.questions(table);
        for (qsizetype q = 0; q < questions.size(); ++q) {
            int marked = 0, full = 0;
            for (const StudentResult& s : r.students) {
                if (!s.hasMarks)
                    continue;
                ++marked;
                // A question counts as full when its earned points reach the key's points. value()
                // gives 0 when the table or slot is absent.
                if (s.marks.earned.value(table).value(q) >= questions[q].key.points)
                    ++full;
            }
            // Bars are named by table and 1-based description number, and read 0 when no paper was
            // marked.
            bars << qMakePair(table + QString::number(q + 1), marked ? 100.0 * full / marked : 0.0);
        }
    }
    return barChart(QStringLiteral("success-rates"), Texts::tr("Success rate per question"),
                    QStringLiteral("#6aa84f"), bars, 100,
                    [](double v) { return number(v) + u'%'; });
}

// Per question: its points, the share of marked papers with full marks and
// the average points earned.
QString questionTable(const CollectResult& r) {
    QString h = QStringLiteral("<table class=\"questions\"><tr><th>%1</th><th>%2</th><th>%3</th>"
                               "<th>%4</th></tr>")
                    .arg(Texts::tr("question"), Texts::tr("points"), Texts::tr("full marks"),
                         Texts::tr("average points"));
    for (const QString& table : AnswerKey::objectiveTables()) {
        const QList<KeyedQuestion>& questions = r.key.questions(table);
        for (qsizetype q = 0; q < questions.size(); ++q) {
            int marked = 0, full = 0;
            double sum = 0;
            for (const StudentResult& s : r.students) {
                if (!s.hasMarks)
                    continue;
                ++marked;
                const double earned = s.marks.earned.value(table).value(q);
                sum += earned;
                // The comparison adds as 0 or 1.
                full += earned >= questions[q].key.points;
            }
            h += QStringLiteral("<tr><td>%1%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                     .arg(esc(table))
                     .arg(q + 1)
                     .arg(number(questions[q].key.points),
                          marked ? number(100.0 * full / marked) + u'%' : QString(),
                          marked ? number(sum / marked) : QString());
        }
    }
    return h + QStringLiteral("</table>");
}

// The archive that stands for the student: the one marked, else the newest.
const ArchiveResult* finalArchive(const CollectResult& r, const StudentResult& s) {
    return s.marked >= 0           ? &r.archives[s.marked]
           : !s.archives.isEmpty() ? &r.archives[s.archives.first()]
                                   : nullptr;
}

// The code the client showed the student when this archive was confirmed.
QString receiptCodeOf(const ArchiveResult* a) {
    // Without an archive, the receipt cell stays empty.
    return a ? receiptCode(a->sha256) : QString();
}

// The row's style, whatever language the status is shown in.
QString statusClass(const StudentResult& s) {
    // These are fixed class names for the CSS rules in writeReportHtml, while statusText is
    // translated.
    switch (s.status) {
    case StudentResult::Status::Missing:
        return QStringLiteral("missing");
    case StudentResult::Status::HandedIn:
        return QStringLiteral("handed-in");
    case StudentResult::Status::Broken:
        return QStringLiteral("broken");
    }
    return QString();
}

// The room of the paper marked, else of the newest paper, else of the notices.
QString roomOf(const CollectResult& r, const StudentResult& s) {
    if (s.marked >= 0)
        return r.archives[s.marked].file.room;
    if (!s.archives.isEmpty())
        return r.archives[s.archives.first()].file.room;
    if (!s.notices.isEmpty())
        return r.inventory.notices[s.notices.first()].room;
    return QString();
}

QString studentTable(const CollectResult& r, const QList<const StudentResult*>& students) {
    QString h =
        QStringLiteral("<table class=\"students\"><tr><th>学号</th><th>姓名</th><th>班名</th>"
                       "<th>%1</th><th>%2</th><th>%3</th><th>%4</th><th>%5</th><th>SHA-256</th>")
            .arg(Texts::tr("status"), Texts::tr("archive"), Texts::tr("received"),
                 Texts::tr("size"), Texts::tr("receipt code"));
    // One column per objective table, in the same order as the cells filled below.
    for (const QString& t : AnswerKey::objectiveTables())
        h += QStringLiteral("<th>%1</th>").arg(esc(t));
    h += QStringLiteral("<th>%1</th><th>%2</th><th>%3</th></tr>")
             .arg(Texts::tr("total"), Texts::tr("notes"), Texts::tr("room"));
    for (const StudentResult* s : students) {
        const ArchiveResult* a = finalArchive(r, *s);
        // The student's own notes, preceded by late and, for a broken paper, by the archive's
        // error first.
        QStringList notes = s->notes;
        if (s->late)
            notes.prepend(Texts::tr("late"));
        if (s->status == StudentResult::Status::Broken && a)
            notes.prepend(a->error);
        h += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td>")
                 .arg(statusClass(*s), esc(s->studentNo), esc(s->name), esc(s->className),
                      esc(statusText(*s)));
        // With no archive, five empty cells keep the columns aligned. Only the first 16 hex digits
        // of the hash are shown.
        h += a ? QStringLiteral("<td>%1</td><td>%2</td><td>%3</td><td class=\"receipt\"><code>%4"
                                "</code></td><td><code>%5</code></td>")
                     .arg(esc(QFileInfo(a->file.path).fileName()), timeText(a->file.modified))
                     .arg(a->file.size)
                     .arg(receiptCodeOf(a), QString::fromLatin1(a->sha256.left(16)))
               : QStringLiteral("<td></td><td></td><td></td><td></td><td></td>");
        for (const QString& t : AnswerKey::objectiveTables())
            h += QStringLiteral("<td>%1</td>")
                     .arg(s->hasMarks ? number(s->marks.byTable.value(t)) : QString());
        h += QStringLiteral("<td><b>%1</b></td><td>%2</td><td>%3</td></tr>")
                 .arg(s->hasMarks ? number(s->marks.total) : QString(),
                      esc(notes.join(QStringLiteral("; "))), esc(roomOf(r, *s)));
    }
    return h + QStringLiteral("</table>");
}

QString list(const QString& title, const QStringList& items) {
    if (items.isEmpty())
        return QString();
    QString h = QStringLiteral("<h3>%1</h3><ul>").arg(esc(title));
    for (const QString& i : items)
        h += QStringLiteral("<li>%1</li>").arg(esc(i));
    return h + QStringLiteral("</ul>");
}

QString classSection(const CollectResult& r, const QString& title,
                     const QList<const StudentResult*>& students) {
    QString h = QStringLiteral("<section class=\"class\"><h2>%1</h2>").arg(esc(title));
    h += studentTable(r, students);
    QStringList missing, late, violations;
    for (const StudentResult* s : students) {
        const QString who = s->studentNo + u' ' + s->name;
        // Only roster students are listed as missing.
        if (s->status == StudentResult::Status::Missing && s->onRoster)
            missing << who;
        // The late line compares the marked archive's receive time with the last login plus the
        // exam length in minutes.
        if (s->late)
            late << Texts::tr("%1: received %2, last login %3 + %4 min")
                        .arg(who, timeText(r.archives[s->marked].file.modified),
                             timeText(s->lastLogin))
                        .arg(r.examMinutes);
        for (const QString& v : s->violations)
            violations << QStringLiteral("%1: %2").arg(who, v);
        for (int n : s->notices) {
            const Notice& notice = r.inventory.notices[n];
            // Logins are routine and left out. Other notice kinds are listed with the notice's
            // time, IP and MAC values.
            if (notice.kind == Notice::Kind::Login)
                continue;
            violations << Texts::tr("%1: %2 on %3 at %4 (IP %5, MAC %6)")
                              .arg(who, noticeKind(notice), notice.host,
                                   notice.values.value(QStringLiteral("时间")),
                                   notice.values.value(QStringLiteral("IP地址")),
                                   notice.values.value(QStringLiteral("MAC地址")));
        }
    }
    h += list(Texts::tr("Missing"), missing);
    h += list(Texts::tr("Handed in late"), late);
    h += list(Texts::tr("Violations"), violations);
    return h + QStringLiteral("</section>");
}

} // namespace

QString statusText(const StudentResult& s) {
    switch (s.status) {
    case StudentResult::Status::Missing:
        return Texts::tr("missing");
    case StudentResult::Status::HandedIn:
        return Texts::tr("handed in");
    case StudentResult::Status::Broken:
        return Texts::tr("broken");
    }
    return QString();
}

QString writeScoresCsv(const CollectResult& r, const QString& path) {
    // Identity columns come first, then one column per objective table and the total, matching the
    // cells added per row below.
    QStringList header{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("教学班号"),
                       Texts::tr("status")};
    // The receipt code last: columns read by position before it keep their place.
    header << AnswerKey::objectiveTables() << Texts::tr("total") << Texts::tr("notes")
           << Texts::tr("room") << Texts::tr("receipt code");
    QStringList lines{header.join(u',')};
    for (const StudentResult& s : r.students) {
        // After the prepends, the notes read: archive error, late, not on the roster, the
        // student's own notes, then each violation.
        QStringList notes = s.notes;
        if (!s.onRoster)
            notes.prepend(Texts::tr("not on the roster"));
        if (s.late)
            notes.prepend(Texts::tr("late"));
        if (s.status == StudentResult::Status::Broken)
            notes.prepend(r.archives[s.archives.first()].error);
        for (const QString& v : s.violations)
            notes << Texts::tr("violation: %1").arg(v);
        QStringList row{csvField(s.studentNo), csvField(s.name),
                        csvField(s.teachClass.isEmpty() && s.marked >= 0
                                     ? r.archives[s.marked].file.classFolder
                                     : s.teachClass),
                        statusText(s)};
        for (const QString& t : AnswerKey::objectiveTables())
            row << (s.hasMarks ? number(s.marks.byTable.value(t)) : QString());
        row << (s.hasMarks ? number(s.marks.total) : QString())
            << csvField(notes.join(QStringLiteral("; "))) << csvField(roomOf(r, s))
            << receiptCodeOf(finalArchive(r, s));
        lines << row.join(u',');
    }
    // Every line, the last included, ends in CRLF, after three fixed leading bytes and the UTF-8
    // text.
    return save(path,
                QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

QString writeReportHtml(const CollectResult& r, const QString& path) {
    // The Content-Security-Policy allows nothing but inline styles, so the opened report loads no
    // other source and runs no script.
    QString h = QStringLiteral(
        "<!DOCTYPE html><html lang=\"%2\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'unsafe-inline'\"><title>%1</title><style>"
        "body{font-family:sans-serif;margin:1.5em;color:#222}"
        "table{border-collapse:collapse;margin:.5em 0}"
        "td,th{border:1px solid #bbb;padding:2px 6px;font-size:13px;text-align:left}"
        "th{background:#e8eef6}tr.missing td{background:#fdecea}tr.broken td{background:#fff4d6}"
        ".problems li{color:#a00}"
        "</style></head><body>");
    const QString title = r.courseName.isEmpty() ? Texts::tr("Collected papers")
                                                 : r.courseName + Texts::tr(": collected papers");
    // Both placeholders are filled in one arg call, so a %2 inside the course name is not replaced
    // in turn.
    h = h.arg(esc(title), Texts::tr("en", "the report's language, as HTML's lang attribute"));
    h += QStringLiteral("<h1>%1</h1>").arg(esc(title));

    int handedIn = 0, missing = 0, broken = 0, late = 0, roster = 0;
    for (const StudentResult& s : r.students) {
        // Each bool adds 0 or 1. Missing counts roster students only, while handed-in and broken
        // count everyone.
        roster += s.onRoster;
        handedIn += s.status == StudentResult::Status::HandedIn;
        missing += s.onRoster && s.status == StudentResult::Status::Missing;
        broken += s.status == StudentResult::Status::Broken;
        late += s.late;
    }
    h += QStringLiteral("<p id=\"summary\">%1</p>")
             .arg(Texts::tr("%1 on the roster, %2 handed in, %3 missing, %4 broken, %5 late; %6 "
                            "archives; objective points at most %7."))
             .arg(roster)
             .arg(handedIn)
             .arg(missing)
             .arg(broken)
             .arg(late)
             .arg(r.archives.size())
             .arg(number(r.key.maxTotal()));
    if (!r.problems.isEmpty()) {
        h += QStringLiteral("<section class=\"problems\"><h2>%1</h2><ul>")
                 .arg(Texts::tr("Problems"));
        for (const QString& p : r.problems)
            h += QStringLiteral("<li>%1</li>").arg(esc(p));
        h += QStringLiteral("</ul></section>");
    }

    h += list(Texts::tr("Warnings"), r.warnings);

    QMap<QString, QList<const StudentResult*>> classes;
    QList<const StudentResult*> strangers;
    // Students off the roster go into their own section, so each class table holds only its
    // roster.
    for (const StudentResult& s : r.students)
        (s.onRoster ? classes[s.teachClass] : strangers) << &s;
    for (auto it = classes.begin(); it != classes.end(); ++it)
        h += classSection(r, QStringLiteral("教学班 ") + it.key(), it.value());
    if (!strangers.isEmpty())
        h += classSection(r, Texts::tr("Numbers not on the roster"), strangers);

    h += QStringLiteral("<section><h2>%1</h2>").arg(Texts::tr("Totals")) + histogram(r) +
         QStringLiteral("</section>");
    h += QStringLiteral("<section><h2>%1</h2>").arg(Texts::tr("Success rate per question")) +
         successRates(r) + questionTable(r) + QStringLiteral("</section>");

    QStringList notices;
    // Every notice, logins included, is listed under the server folder, with / for a notice at the
    // top level.
    for (const Notice& n : r.inventory.notices)
        notices << Texts::tr("%1 %2 — %3, %4 (%5, host %6)")
                       .arg(n.classFolder.isEmpty() ? QStringLiteral("/") : n.classFolder + u'/',
                            QFileInfo(n.path).fileName(), noticeKind(n), n.studentNo,
                            n.values.value(QStringLiteral("时间")), n.host);
    h += QStringLiteral("<section><h2>%1</h2>").arg(Texts::tr("Server folder"));
    h += list(Texts::tr("Notices"), notices);
    h += list(Texts::tr("Violations in the server's log"), r.logViolations);
    h += list(Texts::tr("Unfinished sends (.part)"), r.inventory.leftovers);
    h += list(Texts::tr("Other files"), r.inventory.others);
    h += QStringLiteral("</section><p>%1</p></body></html>")
             .arg(Texts::tr("Written %1."))
             .arg(timeText(QDateTime::currentDateTime()));
    return save(path, h.toUtf8());
}

} // namespace lumora::collect
