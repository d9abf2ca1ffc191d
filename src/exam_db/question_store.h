#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace lumora {

class Database;
class Recordset;

// The eight question types, one table each.
enum class QuestionType {
    SingleChoice,
    MultipleChoice,
    TrueFalse,
    FillIn,
    ShortAnswer,
    Office,
    Programming,
    Design,
};

// The type's table, which is also its name on screen (单选题, ...).
QString questionTable(QuestionType type);

// Lays a question table down again in the order of its ID column: copy to a
// temporary table, delete, insert back. Runs inside the caller's transaction
// and keeps the table's schema. `afterStep` runs after each of the three
// steps (1 copy, 2 delete, 3 insert back); tests use it to cut the work off.
void relayQuestionTable(Database& db, QuestionType type,
                        const std::function<void(int step)>& afterStep = {});

// Answer states stored in 标记 of the objective tables.
enum AnswerState { Unanswered = 0, Answered = 1, Doubtful = 2 };

// A cursor over the rows of one question table, read as a snapshot in the
// table's order on disk, with a named accessor for every column a window
// reads or writes. Values set on a row are pending until update(), or until
// the cursor moves off the row, which writes them; either is on disk when it
// returns. Failures throw RunTimeError (3021 no current row, 3265 a column
// the paper lacks, the database's numbers otherwise).
class QuestionCursor {
public:
    QuestionCursor(Database& db, QuestionType type);
    ~QuestionCursor();
    QuestionCursor(const QuestionCursor&) = delete;
    QuestionCursor& operator=(const QuestionCursor&) = delete;

    Database& database() const { return db_; }
    QuestionType type() const { return type_; }

    // Reads every row of the table; the cursor is on the first.
    void open();
    bool isOpen() const;
    // Writes a pending change, then forgets the rows.
    void close();
    // Drops values set but not written.
    void cancelUpdate();
    // Writes the values set on the current row.
    void update();

    int count() const;
    bool eof() const;
    bool bof() const;
    int position() const;
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    void move(int index);

    // Runs `work` in one transaction: all of it or nothing. On a failure the
    // pending values are dropped, the cursor is closed and the error passed on.
    void atomically(const std::function<void()>& work);
    // Numbers the first `limit` rows 1, 2, ... in their order; the cursor
    // ends on the first row.
    void numberRows(int limit);

    // ID: the question number (Null before the paper's first shuffle).
    QVariant id() const;
    void setId(int id);
    // 题干, the stem as text.
    QString stem() const;
    // 回答, the student's answer: a letter (single choice), letters
    // (multiple choice), 1 correct / 2 wrong (true/false), text (practical).
    QVariant answer() const;
    void setAnswer(const QVariant& answer);

    // Objective tables.
    // 标记, the answer state; Null counts as Unanswered.
    int state() const;
    void setState(int state);
    // 有题图 and 题图: a stem stored as a document with its pictures.
    bool hasRichStem() const;
    QByteArray richStem() const;
    // Options A to E as index 1 to 5.
    QVariant option(int index) const;
    void setOption(int index, const QVariant& text);
    // Options in use: `least`, and one more for each of the next that is
    // not Null, up to five.
    int optionCount(int least) const;
    // 答案, the key as letters; 答案值, the single-choice key as 1 to 5.
    QVariant key() const;
    void setKey(const QVariant& key);
    QVariant keyValue() const;
    void setKeyValue(const QVariant& value);
    // 空个数 and 空1回答 to 空5回答 (fill-in).
    QVariant blankCount() const;
    QVariant blankAnswer(int index) const;
    void setBlankAnswer(int index, const QString& text);

    // Practical tables.
    // 样例名: the sample picture's file name.
    QVariant sampleName() const;
    // 素材名 (office): the material file; 素材文件夹名 (design): its folder.
    QVariant materialName() const;
    QVariant materialFolder() const;
    // 结果文件名: the result file the task asks for.
    QVariant resultFileName() const;
    // 要图片 and 要文件 (programming): Null counts as no.
    bool wantsScreenshot() const;
    bool wantsResultFile() const;
    // 结果图片 (programming): a bitmap file followed by one 0 byte.
    QVariant screenshot() const;
    void setScreenshot(const QByteArray& bytes);

private:
    Database& db_;
    const QuestionType type_;
    std::unique_ptr<Recordset> rs_;
};

} // namespace lumora
