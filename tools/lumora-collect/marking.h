#pragma once

#include "lumora-paper/description.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lumora {
class Database;
}

namespace lumora::collect {

// One question of the description, as marking and the export know it.
struct KeyedQuestion {
    QString table;
    int number = 0;      // 1-based, in the order the description gives
    QString signature;   // what identifies its row after the client's shuffle
    QStringList options; // texts of A to E as described ("" for none)
    paper::QuestionKey key;
};

// The questions of a paper description. Rows of a student's database are
// found by their content (stem and option texts), since the client shuffles
// questions and options and, with withheld keys, stores no key at all.
class AnswerKey {
public:
    AnswerKey() = default;
    explicit AnswerKey(const paper::Plan& plan);

    // The four objective tables, in QuestionStyle order.
    static const QStringList& objectiveTables();
    const QList<KeyedQuestion>& questions(const QString& table) const;
    double maxPoints(const QString& table) const;
    double maxTotal() const;
    bool empty() const;

private:
    QMap<QString, QList<KeyedQuestion>> questions_;
};

// Marks of one paper: points per objective table, points per question of
// the description (0 where unanswered or not found), notes on what did not fit.
struct PaperMarks {
    QMap<QString, double> byTable;
    QMap<QString, QList<double>> earned; // table -> per description question
    double total = 0;
    QStringList notes;
};

PaperMarks markPaper(Database& db, const AnswerKey& key);

// Writes the practical answers of a paper for the markers into `outFolder`:
// 简答题N.txt, 程序设计题N.txt and .png (from the stored bitmap), result files
// and office documents copied from `paperFolder`/data. N is the question's
// number in the description. Returns notes on what could not be written.
// The files of the paper folder the export may copy: data/ + the result
// files and office documents the description names.
QStringList practicalFiles(const paper::Plan& plan);

QStringList exportPractical(Database& db, const paper::Plan& plan, const QString& paperFolder,
                            const QString& outFolder);

} // namespace lumora::collect
