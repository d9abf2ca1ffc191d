#pragma once

#include "exam_db/exam_store.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QPixmap;

namespace lumora {

struct RosterRow;

// The roster of students allowed to sit this paper (table StuInfo): adding,
// finding and editing one student, clearing the roster, and importing whole
// teaching classes from a roster file.
class RosterWindow : public QWidget {
    Q_OBJECT
public:
    explicit RosterWindow(QWidget* parent = nullptr);
    ~RosterWindow() override;

    // The import list holds at most this many teaching classes.
    static constexpr int MaxClasses = 51;

    QGroupBox* Frame2;
    // Option1, Option2 and Check3 stand as the captions of the first three boxes.
    QRadioButton* Option1;
    QRadioButton* Option2;
    QCheckBox* Check3;
    QLineEdit* txtXuehao;
    QLineEdit* txtXingming;
    QLineEdit* txtProf;
    QLabel* Label7;
    QLineEdit* txtbanji;
    QPushButton* cmdselect;
    QPushButton* cmdupdate;
    QPushButton* cmdadd;
    QPushButton* cmdpre;
    QPushButton* cmdnext;
    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtBanadd;
    QWidget* UpDown1;
    QPushButton* cmdaddban;
    QLineEdit* txtadd;
    QLabel* Label2;
    QLineEdit* txtfrom;
    QPushButton* cmdfilechose;
    QPushButton* cmdIN;
    QPushButton* Command1;
    QPlainTextEdit* Text1;
    QLabel* Picture1;
    QLabel* Label3;
    QPushButton* cmdexit;

    // The teaching classes chosen for import, in the order they were added.
    const QList<qint16>& importList() const { return classes_; }

public Q_SLOTS:
    void cmdadd_Click();
    void cmdselect_Click();
    void cmdnext_Click();
    void cmdpre_Click();
    void cmdupdate_Click();
    void Command1_Click();
    void cmdaddban_Click();
    void cmdfilechose_Click();
    void cmdIN_Click();
    void cmdexit_Click();

    // Digits and backspace only; true when the key is dropped.
    static bool digitsOnly_KeyPress(QChar key);

Q_SIGNALS:
    void unloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    bool hasCurrentRow() const;
    // The rows paging walks through, from the first.
    void showFound(const QList<StudentRow>& rows);
    void forgetFound();
    void showCurrentRow();
    // The typed student, or none after "请确保所有信息非空。".
    std::optional<Student> typedStudent() const;
    void page(int step);
    void importClass(const QList<RosterRow>& rows);
    void stepClass(int delta);

    QList<StudentRow> found_; // the last search, until another use of the roster
    int pos_ = 0;
    bool searched_ = false;
    QList<qint16> classes_;
    bool loaded_ = false;
};

// A picture of the StuInfo layout a roster file must have: the four column
// names over a sample row.
QPixmap stuInfoLayoutPicture();

} // namespace lumora
