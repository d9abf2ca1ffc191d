/*
 * Marks a student's exam database against a paper description and exports the paper's practical
 * answers for human markers. The client shuffles questions and options, so each database row is
 * paired with a described question by content. signature() builds that content key, and
 * matchRows() hands out equal signatures in description order. AnswerKey builds the keyed
 * questions once from a paper::Plan. markPaper() then reads each objective table, pairs its rows
 * and scores them with earned(), and notes rows and questions that do not pair. practicalFiles()
 * names, as data/ paths, the files that exportPractical() later copies from the paper folder.
 */
#include "marking.h"
#include "texts.h"

#include "exam_db/database.h"
#include "exam_db/layout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QSaveFile>
#include <QVariantMap>

#include <algorithm>
#include <functional>

namespace lumora::collect {
namespace {

// Option columns are named by these letters, and their positions 0 to 4 are the indexes of
// KeyedQuestion::options, so keyTexts() maps a key letter back through indexOf.
const QString Letters = QStringLiteral("ABCDE");
using Getter = std::function<QVariant(const QString&)>;

// DXT and DUOXT are the two choice tables, and both are paired and marked by option texts rather
// than letters.
bool isChoice(const QString& table) {
    return table == tables::DXT || table == tables::DUOXT;
}

// Always gives five entries, one per letter, with an empty string where a column is null or
// absent, so the options keep their A to E positions.
QStringList optionTexts(const Getter& value) {
    QStringList texts;
    for (const QChar letter : Letters)
        texts << value(QString(letter)).toString();
    return texts;
}

// Stem and, for choice questions, the set of option texts, which the shuffle
// reorders but keeps; for fill-in, the number of blanks.
QString signature(const QString& table, const Getter& value) {
    // The picture enters as its SHA-256 hex, or as an empty part when there is none, so two
    // questions with equal stems but different pictures do not pair.
    QStringList parts{value(QStringLiteral("题干")).toString()};
    const QByteArray picture = value(QStringLiteral("题图")).toByteArray();
    parts << (picture.isEmpty()
                  ? QString()
                  : QString::fromLatin1(
                        QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex()));
    if (isChoice(table)) {
        QStringList texts = optionTexts(value);
        // Empty options are dropped and the rest sorted, so the same set in any shuffled order
        // gives one signature: B, A, "" and A, B both become A, B.
        texts.removeAll(QString());
        texts.sort();
        parts << texts;
    } else if (table == tables::TKT) {
        // A null count reads as 0 and is raised to 1, like an explicit 0, so a fill-in stored with
        // 0 on one side and 1 on the other still pairs.
        parts << QString::number(std::max(value(QStringLiteral("空个数")).toInt(), 1));
    }
    // The 0x1F separator keeps parts apart, so a stem ending in an option's text cannot run into
    // the next part and collide with another question.
    return parts.join(QChar(0x1F));
}

using Row = QVariantMap;

// Rows of a table as column -> value; a missing table gives none and a note.
QList<Row> readRows(Database& db, const QString& table, QStringList& notes) {
    QList<Row> rows;
    // A missing table yields no rows, so markPaper later also reports every described question of
    // that table as not in the student's paper.
    if (!db.tableExists(table)) {
        notes << Texts::tr("%1: table missing").arg(table);
        return rows;
    }
    // Inner double quotes are doubled so the name stays one quoted SQL identifier. Ordering by
    // rowid keeps the order fixed, which decides which duplicate row takes which description
    // question.
    QString quoted = table;
    Database::Statement st(
        db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(quoted.replace(u'"', "\"\"")),
        {});
    while (st.step()) {
        Row row;
        for (int c = 0; c < st.columnCount(); ++c)
            row.insert(st.columnName(c), st.column(c));
        rows << row;
    }
    return rows;
}

// The getter refers to the row it was made from, so it is only used while that row is alive, as
// within one iteration of matchRows.
Getter rowGetter(const Row& row) {
    return [&row](const QString& column) { return row.value(column); };
}

// Pairs each database row with a described question of the same content,
// first unused one first. Returns per row the question's index or -1.
QList<int> matchRows(const QList<Row>& rows, const QList<KeyedQuestion>& questions,
                     const QString& table) {
    // Questions are inserted last to first because QMultiHash::find returns the latest insertion
    // for a key. So if questions 0 and 1 share a signature, the first matching row gets 0 and the
    // second gets 1.
    QMultiHash<QString, int> free;
    for (qsizetype i = questions.size() - 1; i >= 0; --i)
        free.insert(questions[i].signature, int(i)); // values() returns the latest first
    QList<int> match;
    for (const Row& row : rows) {
        const QString sig = signature(table, rowGetter(row));
        const auto it = free.find(sig);
        if (it == free.end()) {
            match << -1;
            continue;
        }
        match << it.value();
        // Erasing the used pairing means a question is never taken twice; a surplus duplicate row
        // finds nothing and gets -1.
        free.erase(it);
    }
    return match;
}

// Unmatched rows have no description number, so they are named by their database ID instead.
QString rowName(const QString& table, const Row& row) {
    const QVariant id = row.value(QStringLiteral("ID"));
    return Texts::tr("%1 question %2")
        .arg(table, id.isNull() ? Texts::tr("(no number)") : id.toString());
}

// The texts a letter answer stands for, in the student's option order.
QStringList chosenTexts(const Row& row, const QString& answer) {
    // Letters outside A to E, spaces and repeats are ignored, so " ca a" reads as C and A. The
    // texts are sorted to compare as a set with keyTexts(), whatever order the client gave the
    // options.
    QStringList texts;
    QString seen;
    for (const QChar c : answer.trimmed().toUpper()) {
        if (!Letters.contains(c) || seen.contains(c))
            continue;
        seen += c;
        texts << row.value(QString(c)).toString();
    }
    texts.sort();
    return texts;
}

// Key letters refer to the description's option order, so they are looked up in options and not in
// the row. A letter outside A to E gives index -1 and an empty text.
QStringList keyTexts(const KeyedQuestion& q) {
    QStringList texts;
    for (const QChar c : q.key.letters)
        texts << q.options.value(int(Letters.indexOf(c)));
    texts.sort();
    return texts;
}

// Points of one answered row; `noKey` is set when the description gives none.
double earned(const QString& table, const Row& row, const KeyedQuestion& q, bool& noKey) {
    // noKey is assigned on every path, so the caller can note each paired question whose
    // description carries no key.
    const double points = q.key.points;
    if (isChoice(table)) {
        noKey = q.key.letters.isEmpty();
        const QString answer = row.value(QStringLiteral("回答")).toString();
        // Unanswered or keyless choices earn nothing. A multiple choice earns full points only
        // when the chosen set equals the key set exactly; there is no partial credit.
        if (noKey || answer.trimmed().isEmpty())
            return 0;
        // Single choice: the first letter counts, as the client stores one.
        const QString given = table == tables::DXT ? answer.trimmed().left(1) : answer;
        return chosenTexts(row, given) == keyTexts(q) ? points : 0;
    }
    if (table == tables::PDT) {
        // A judgement key of 0 means none. The answer must be non-null and equal to the key as an
        // integer.
        noKey = q.key.judgement == 0;
        const QVariant v = row.value(QStringLiteral("回答"));
        return !noKey && !v.isNull() && v.toInt() == q.key.judgement ? points : 0;
    }
    // For fill-in, blank b is read from column 空(b+1)回答 and trimmed. It counts when it is one of
    // the texts accepted for that blank.
    noKey = q.key.blanks.isEmpty();
    if (noKey)
        return 0;
    const int blanks = int(q.key.blanks.size());
    int right = 0;
    for (int b = 0; b < blanks; ++b) {
        const QString text = row.value(QStringLiteral("空%1回答").arg(b + 1)).toString().trimmed();
        if (!text.isEmpty() && q.key.blanks[b].contains(text))
            ++right;
    }
    // Points are shared evenly over the blanks: 6 points with 3 blanks and 2 right gives 6 * 2 / 3
    // = 4.
    return points * right / blanks;
}

// A file or folder name from the database used as one path component only.
QString plainName(const QString& name) {
    // Only the last component is kept, so " ../x/prog.c " becomes prog.c. A bare . or .. gives
    // empty, which callers treat as no file.
    const QString base = QFileInfo(name.trimmed()).fileName();
    return base == QLatin1String(".") || base == QLatin1String("..") ? QString() : base;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file whole.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

// Only objective tables are kept, and their questions are numbered 1, 2 and so on in plan row
// order. A row without an entry in t.keys gets a default QuestionKey.
AnswerKey::AnswerKey(const paper::Plan& plan) {
    for (const paper::PlannedTable& t : plan.tables) {
        if (!objectiveTables().contains(t.schema->name))
            continue;
        // operator[] creates the entry, so a table present in the plan maps to a list even when it
        // has no rows.
        QList<KeyedQuestion>& list = questions_[t.schema->name];
        for (qsizetype r = 0; r < t.rows.size(); ++r) {
            const Getter value = [&t, r](const QString& c) { return t.value(r, c); };
            KeyedQuestion q;
            q.table = t.schema->name;
            q.number = int(r + 1);
            q.signature = signature(q.table, value);
            if (isChoice(q.table))
                q.options = optionTexts(value);
            q.key = t.keys.value(r);
            list << q;
        }
    }
}

const QStringList& AnswerKey::objectiveTables() {
    static const QStringList names{tables::DXT, tables::DUOXT, tables::TKT, tables::PDT};
    return names;
}

// A table never seen in the plan gets a shared empty list, so callers can always hold a reference.
const QList<KeyedQuestion>& AnswerKey::questions(const QString& table) const {
    static const QList<KeyedQuestion> none;
    const auto it = questions_.find(table);
    return it == questions_.end() ? none : *it;
}

// Sums each question's points; an unknown or empty table gives 0.
double AnswerKey::maxPoints(const QString& table) const {
    double sum = 0;
    for (const KeyedQuestion& q : questions(table))
        sum += q.key.points;
    return sum;
}

double AnswerKey::maxTotal() const {
    double sum = 0;
    for (const QString& t : objectiveTables())
        sum += maxPoints(t);
    return sum;
}

// True only when none of the four objective tables has a question.
bool AnswerKey::empty() const {
    for (const QString& t : objectiveTables())
        if (!questions(t).isEmpty())
            return false;
    return true;
}

// Every objective table gets an entry in byTable and in earned, even with no questions. The
// database is read only for tables with questions, so a missing table is noted only when something
// was expected of it.
PaperMarks markPaper(Database& db, const AnswerKey& key) {
    PaperMarks marks;
    for (const QString& table : AnswerKey::objectiveTables()) {
        const QList<KeyedQuestion>& questions = key.questions(table);
        QList<double>& earnedPoints = marks.earned[table];
        // One slot per described question, starting at 0. Unanswered or unpaired questions
        // therefore score 0, and the indexes line up with questions().
        earnedPoints = QList<double>(questions.size(), 0.0);
        double sum = 0;
        if (!questions.isEmpty()) {
            const QList<Row> rows = readRows(db, table, marks.notes);
            const QList<int> match = matchRows(rows, questions, table);
            QList<bool> found(questions.size(), false);
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (match[i] < 0) {
                    marks.notes
                        << Texts::tr("%1 is not in the description").arg(rowName(table, rows[i]));
                    continue;
                }
                // found records which described questions got a row; the rest are reported after
                // the loop by their 1-based numbers.
                const KeyedQuestion& q = questions[match[i]];
                found[match[i]] = true;
                bool noKey = false;
                const double points = earned(table, rows[i], q, noKey);
                if (noKey)
                    marks.notes << Texts::tr("%1[%2]: the description gives no key")
                                       .arg(table)
                                       .arg(q.number);
                earnedPoints[match[i]] = points;
                sum += points;
            }
            for (qsizetype i = 0; i < questions.size(); ++i)
                if (!found[i])
                    marks.notes
                        << Texts::tr("%1[%2]: not in the student's paper").arg(table).arg(i + 1);
        }
        marks.byTable.insert(table, sum);
        marks.total += sum;
    }
    return marks;
}

// Each path is data/ plus a plain name, the same form as unpackPaper's wanted paths. Tables other
// than OFFICE, ChengXuSJ and SheJiCZ have no file column and add nothing.
QStringList practicalFiles(const paper::Plan& plan) {
    QStringList files;
    for (const paper::PlannedTable& t : plan.tables) {
        const QString& table = t.schema->name;
        const QString column = table == tables::OFFICE ? QStringLiteral("素材名")
                               : table == tables::ChengXuSJ || table == tables::SheJiCZ
                                   ? QStringLiteral("结果文件名")
                                   : QString();
        for (qsizetype r = 0; !column.isEmpty() && r < t.rows.size(); ++r) {
            const QString name = plainName(t.value(r, column).toString());
            if (!name.isEmpty())
                files << QStringLiteral("data/") + name;
        }
    }
    return files;
}

QStringList exportPractical(Database& db, const paper::Plan& plan, const QString& paperFolder,
                            const QString& outFolder) {
    QStringList notes;
    // Result files are looked up in the data subfolder of the unpacked paper folder.
    const QDir data(QDir(paperFolder).filePath(QStringLiteral("data")));
    const QDir out(outFolder);
    bool made = false;
    // The output folder is made on the first file actually written, so a paper with nothing to
    // export leaves no empty folder. A failed mkpath is tried again on the next call.
    const auto ensureFolder = [&] {
        if (!made)
            made = QDir().mkpath(outFolder);
        return made;
    };
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        if (!ensureFolder() || !writeBytes(out.filePath(name), bytes))
            notes << Texts::tr("cannot write %1").arg(out.filePath(name));
    };
    const auto copyResult = [&](const QString& prefix, const QString& stored) {
        const QString name = plainName(stored);
        if (name.isEmpty())
            return;
        // A missing file or a symbolic link counts as not handed in and is skipped without a note.
        const QFileInfo source(data.filePath(name));
        if (!source.isFile() || source.isSymLink())
            return; // not handed in
        const QString target = out.filePath(prefix + u'-' + name);
        // An existing target is removed first, because QFile::copy does not overwrite.
        QFile::remove(target);
        if (!ensureFolder() || !QFile::copy(source.filePath(), target))
            notes << Texts::tr("cannot copy %1 to %2").arg(name, target);
    };

    for (const paper::PlannedTable& t : plan.tables) {
        const QString& table = t.schema->name;
        if (table != tables::JianDa && table != tables::ChengXuSJ && table != tables::SheJiCZ &&
            table != tables::OFFICE)
            continue;
        // Only signatures are needed to give rows their description numbers, so keys and options
        // stay empty.
        QList<KeyedQuestion> described;
        for (qsizetype r = 0; r < t.rows.size(); ++r)
            described << KeyedQuestion{
                table,
                int(r + 1),
                signature(table, [&t, r](const QString& c) { return t.value(r, c); }),
                {},
                {}};
        if (described.isEmpty())
            continue;
        const QList<Row> rows = readRows(db, table, notes);
        const QList<int> match = matchRows(rows, described, table);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            // A paired row is named by table and description number, such as the table name plus
            // 3. An unpaired row falls back to table, -ID and its database ID, so its files are
            // still written.
            const QString prefix =
                match[i] >= 0
                    ? table + QString::number(described[match[i]].number)
                    : table + QStringLiteral("-ID") + row.value(QStringLiteral("ID")).toString();
            const QVariant answer = row.value(QStringLiteral("回答"));
            // An empty answer writes no .txt file.
            if ((table == tables::JianDa || table == tables::ChengXuSJ) &&
                !answer.toString().isEmpty())
                writeFile(prefix + QStringLiteral(".txt"), answer.toString().toUtf8());
            if (table == tables::ChengXuSJ) {
                // A bitmap followed by one byte 0; a single byte means none.
                QByteArray shot = row.value(QStringLiteral("结果图片")).toByteArray();
                if (shot.size() > 1) {
                    // The trailing 0 byte is dropped before the rest is decoded as BMP. The PNG
                    // uses the same prefix as the row's .txt.
                    shot.chop(1);
                    QImage image;
                    if (!image.loadFromData(shot, "BMP") || !ensureFolder() ||
                        !image.save(out.filePath(prefix + QStringLiteral(".png")), "PNG"))
                        notes
                            << Texts::tr("%1: the screenshot is not a readable bitmap").arg(prefix);
                }
            }
            if (table == tables::ChengXuSJ || table == tables::SheJiCZ)
                copyResult(prefix, row.value(QStringLiteral("结果文件名")).toString());
            if (table == tables::OFFICE)
                copyResult(prefix, row.value(QStringLiteral("素材名")).toString());
        }
    }
    return notes;
}

} // namespace lumora::collect
