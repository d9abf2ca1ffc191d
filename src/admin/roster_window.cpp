/*
 * Builds the roster window's widgets and layouts in code, draws the sample StuInfo table shown
 * under the instructions, and handles the window's buttons. Single-student actions go through the
 * session's ExamStore: add and update check the 学号 for clashes, and a search fills found_, which
 * << and >> walk through with pos_. For import, class numbers are collected into classes_ with 添加班
 * and the arrow buttons, then the chosen file is read once through openRosterSource and each class
 * is stored with one importStudents call. Form_Load runs at construction and again on the first
 * show after a close, because closeEvent clears loaded_ through Form_Unload.
 */
#include "roster_window.h"

#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/key_events.h"
#include "platform/run_time_error.h"
#include "platform/text_number.h"
#include "roster_source.h"
#include "session/exam_session.h"
#include "session/guarded_handler.h"
#include "windows/twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumora {
namespace {

// The session's dialog service, used for every message box in this window.
Dialogs& dialogs() {
    return ExamSession::instance().dialogs();
}

} // namespace

// Each column is as wide as its wider text, header or sample, plus 8 px on each side; for example,
// 30 px of header and 50 px of sample give a 66 px column. The picture is one pixel wider and
// taller than its cells so the right and bottom border lines fall inside it.
QPixmap stuInfoLayoutPicture() {
    const QStringList head{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班名"),
                           QStringLiteral("教学班号")};
    const QStringList sample{QStringLiteral("2301001"), QStringLiteral("张伟"),
                             QStringLiteral("计算机科学1班"), QStringLiteral("10")};
    QFont font;
    const QFontMetrics fm(font);
    const int pad = 8;
    const int rowH = fm.height() + 2 * pad;
    QList<int> widths;
    for (int c = 0; c < head.size(); ++c)
        widths << qMax(fm.horizontalAdvance(head.at(c)), fm.horizontalAdvance(sample.at(c))) +
                      2 * pad;
    int width = 1;
    for (int w : widths)
        width += w;
    QPixmap picture(width, 2 * rowH + 1);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(font);
    // Grey background for the header row only; the sample row keeps the white fill.
    p.fillRect(0, 0, width, rowH, QColor(0xe8, 0xe8, 0xe8));
    p.setPen(Qt::black);
    int x = 0;
    for (int c = 0; c < head.size(); ++c) {
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(x, 0, widths.at(c), rowH), Qt::AlignCenter, head.at(c));
        p.setFont(font);
        p.drawText(QRect(x, rowH, widths.at(c), rowH), Qt::AlignCenter, sample.at(c));
        // Left border of each column; the loop leaves x at the total cell width, where the closing
        // right border is drawn.
        p.drawLine(x, 0, x, 2 * rowH);
        x += widths.at(c);
    }
    p.drawLine(x, 0, x, 2 * rowH);
    // Horizontal lines along the top, between the two rows and along the bottom.
    for (int y : {0, rowH, 2 * rowH})
        p.drawLine(0, y, width, y);
    return picture;
}

// Qt::Window makes this a separate top-level window even when it has a parent.
RosterWindow::RosterWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmStduinfo"));
    setWindowTitle(QStringLiteral("学生信息管理"));

    Frame2 = named(new QGroupBox(QStringLiteral("学生基本信息"), this), "Frame2");
    Option1 = named(new QRadioButton(QStringLiteral("学号"), Frame2), "Option1");
    Option2 = named(new QRadioButton(QStringLiteral("姓名"), Frame2), "Option2");
    Check3 = named(new QCheckBox(QStringLiteral("专业"), Frame2), "Check3");
    txtXuehao = named(new QLineEdit(Frame2), "txtXuehao");
    txtXingming = named(new QLineEdit(Frame2), "txtXingming");
    txtProf = named(new QLineEdit(Frame2), "txtProf");
    Label7 = named(new QLabel(QStringLiteral("教学班号"), Frame2), "Label7");
    txtbanji = named(new QLineEdit(Frame2), "txtbanji");
    cmdselect = named(new QPushButton(QStringLiteral("查询"), Frame2), "cmdselect");
    cmdupdate = named(new QPushButton(QStringLiteral("修改"), Frame2), "cmdupdate");
    cmdadd = named(new QPushButton(QStringLiteral("添加"), Frame2), "cmdadd");
    cmdpre = named(new QPushButton(QStringLiteral("<<"), Frame2), "cmdpre");
    cmdnext = named(new QPushButton(QStringLiteral(">>"), Frame2), "cmdnext");
    cmdpre->setToolTip(QStringLiteral("上一个"));
    cmdnext->setToolTip(QStringLiteral("下一个"));
    auto* fields = new QGridLayout;
    fields->addWidget(Option1, 0, 0);
    fields->addWidget(txtXuehao, 0, 1);
    fields->addWidget(Option2, 1, 0);
    fields->addWidget(txtXingming, 1, 1);
    fields->addWidget(Check3, 2, 0);
    fields->addWidget(txtProf, 2, 1);
    fields->addWidget(Label7, 3, 0);
    fields->addWidget(txtbanji, 3, 1);
    auto* studentButtons = new QHBoxLayout;
    for (QPushButton* b : {cmdselect, cmdupdate, cmdadd, cmdpre, cmdnext})
        studentButtons->addWidget(b);
    auto* frame2Layout = new QVBoxLayout(Frame2);
    frame2Layout->addLayout(fields);
    frame2Layout->addLayout(studentButtons);

    Frame1 = named(new QGroupBox(QStringLiteral("考试教学班"), this), "Frame1");
    Label1 = named(new QLabel(QStringLiteral("选择班号"), Frame1), "Label1");
    // Starts at 10, the same value stepClass falls back to when the text is not a number.
    txtBanadd = named(new QLineEdit(QStringLiteral("10"), Frame1), "txtBanadd");
    UpDown1 = named(new QWidget(Frame1), "UpDown1");
    auto* up = new QToolButton(UpDown1);
    auto* down = new QToolButton(UpDown1);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        // Holding an arrow repeats its click, so the class number keeps stepping.
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
    }
    auto* upDownLayout = new QVBoxLayout(UpDown1);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    upDownLayout->addWidget(up);
    upDownLayout->addWidget(down);
    cmdaddban = named(new QPushButton(QStringLiteral("添加班"), Frame1), "cmdaddban");
    txtadd = named(new QLineEdit(Frame1), "txtadd");
    Label2 = named(new QLabel(QStringLiteral("信息来源"), Frame1), "Label2");
    txtfrom = named(new QLineEdit(Frame1), "txtfrom");
    cmdfilechose = named(new QPushButton(QStringLiteral("浏览…"), Frame1), "cmdfilechose");
    cmdIN = named(new QPushButton(QStringLiteral("导入"), Frame1), "cmdIN");
    Command1 = named(new QPushButton(QStringLiteral("清除本试卷历史导入班"), Frame1), "Command1");
    auto* importGrid = new QGridLayout(Frame1);
    importGrid->addWidget(Label1, 0, 0);
    auto* classRow = new QHBoxLayout;
    classRow->setSpacing(0);
    classRow->addWidget(txtBanadd);
    classRow->addWidget(UpDown1);
    importGrid->addLayout(classRow, 0, 1);
    importGrid->addWidget(cmdaddban, 0, 2);
    importGrid->addWidget(txtadd, 1, 0, 1, 3);
    importGrid->addWidget(Label2, 2, 0);
    importGrid->addWidget(txtfrom, 2, 1);
    importGrid->addWidget(cmdfilechose, 2, 2);
    importGrid->addWidget(cmdIN, 3, 1);
    importGrid->addWidget(Command1, 3, 2);

    Text1 = named(new QPlainTextEdit(this), "Text1");
    Text1->setReadOnly(true);
    Picture1 = named(new QLabel(this), "Picture1");
    Picture1->setPixmap(stuInfoLayoutPicture());
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3 = named(new QLabel(this), "Label3");
    Label3->setWordWrap(true);
    cmdexit = named(new QPushButton(QStringLiteral("退出"), this), "cmdexit");

    auto* left = new QVBoxLayout;
    left->addWidget(Frame2);
    left->addWidget(Frame1);
    auto* right = new QVBoxLayout;
    right->addWidget(Text1, 1);
    right->addWidget(Picture1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label3, 1);
    bottom->addWidget(cmdexit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(bottom);

    // The event filter drops non-digit characters typed into the 学号 and 教学班号 boxes; see
    // eventFilter.
    txtXuehao->installEventFilter(this);
    txtbanji->installEventFilter(this);
    filterNumberBox(txtXuehao);
    filterNumberBox(txtbanji);
    connect(cmdadd, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdadd_Click));
    connect(cmdselect, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdselect_Click));
    connect(cmdnext, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdnext_Click));
    connect(cmdpre, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdpre_Click));
    connect(cmdupdate, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdupdate_Click));
    connect(Command1, &QPushButton::clicked, this, guard(this, &RosterWindow::Command1_Click));
    connect(cmdaddban, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdaddban_Click));
    connect(cmdfilechose, &QPushButton::clicked, this,
            guard(this, &RosterWindow::cmdfilechose_Click));
    connect(cmdIN, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdIN_Click));
    connect(cmdexit, &QPushButton::clicked, this, guard(this, &RosterWindow::cmdexit_Click));
    connect(up, &QToolButton::clicked, this, guard([this] { stepClass(1); }));
    connect(down, &QToolButton::clicked, this, guard([this] { stepClass(-1); }));
    // Called last so that loaded_ is already true at the first show and showEvent does not load a
    // second time.
    Form_Load();
}

RosterWindow::~RosterWindow() = default;

void RosterWindow::Form_Load() {
    // Empties both the chosen classes and their displayed list, which must match.
    classes_.clear();
    txtadd->clear();
    Text1->setPlainText(
        QStringLiteral("说明:") + QLatin1Char('\n') +
        QStringLiteral(" 1. 本试卷仅用于被导入的教学班名单中所包含的学生。") + QLatin1Char('\n') +
        QStringLiteral(" 2. 保存所有教学班学生信息的数据库stuinfo.mdb作为源供选择") +
        QLatin1Char('\n') +
        QStringLiteral("stuinfo.mdb 中需有StuInfo表，结构如下 (字段名不能更改):"));
    loaded_ = true;
}

void RosterWindow::showEvent(QShowEvent* event) {
    // Shown again after closing: load afresh, as a new window would.
    if (!loaded_)
        guarded(dialogs(), [this] { Form_Load(); });
    QWidget::showEvent(event);
}

bool RosterWindow::digitsOnly_KeyPress(QChar key) {
    // True means the key is dropped: any character numberBoxKeeps rejects, except character 8
    // (backspace), which is always kept.
    return !numberBoxKeeps(key) && key != QChar(8);
}

bool RosterWindow::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == txtXuehao || watched == txtbanji) && event->type() == QEvent::KeyPress) {
        // Keys without a character (arrows, Delete) and shortcuts are no key presses here.
        const std::optional<QChar> typed = typedCharacter(*static_cast<QKeyEvent*>(event));
        // Returning true swallows the key before the line edit sees it.
        if (typed && digitsOnly_KeyPress(*typed))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool RosterWindow::hasCurrentRow() const {
    // False whenever found_ is empty, including before any search.
    return pos_ >= 0 && pos_ < found_.size();
}

void RosterWindow::showCurrentRow() {
    // Requires pos_ to index found_; page and cmdselect_Click call this only when found_ is not
    // empty.
    const Student& s = found_.at(pos_).student;
    txtXuehao->setText(s.number);
    txtXingming->setText(s.name);
    txtProf->setText(s.className);
    txtbanji->setText(s.teachClass);
}

void RosterWindow::showFound(const QList<StudentRow>& rows) {
    // Starts paging at the first row but leaves the text boxes as they are.
    found_ = rows;
    searched_ = true;
    pos_ = 0;
}

void RosterWindow::forgetFound() {
    // Called before each change to the store, so paging never walks rows that may no longer match
    // it.
    found_.clear();
    searched_ = false;
    pos_ = 0;
}

std::optional<Student> RosterWindow::typedStudent() const {
    // All four boxes are trimmed, so a box holding only spaces counts as empty.
    const Student s{txtXuehao->text().trimmed(), txtXingming->text().trimmed(),
                    txtProf->text().trimmed(), txtbanji->text().trimmed()};
    if (s.number.isEmpty() || s.name.isEmpty() || s.className.isEmpty() || s.teachClass.isEmpty()) {
        dialogs().message(QStringLiteral("请确保所有信息非空。"));
        return std::nullopt;
    }
    return s;
}

void RosterWindow::cmdadd_Click() {
    const std::optional<Student> s = typedStudent();
    if (!s)
        return;
    ExamStore store = ExamSession::instance().store();
    forgetFound();
    // Checks for students with this 学号 before adding; on a clash those rows replace the search
    // result, although the boxes keep the typed text.
    const QList<StudentRow> same = store.studentsWithNumber(s->number);
    if (!same.isEmpty()) {
        // The clash is what paging shows now.
        showFound(same);
        dialogs().message(QStringLiteral("学号重复！"));
        return;
    }
    store.addStudent(*s);
    dialogs().message(QStringLiteral("学生信息添加成功。"));
}

void RosterWindow::cmdselect_Click() {
    // With neither radio button checked there is no field to search by.
    if (!Option1->isChecked() && !Option2->isChecked()) {
        Label3->setText(QStringLiteral("选择条件中，学号和姓名至少给出一个。"));
        return;
    }
    const bool byNumber = Option1->isChecked();
    forgetFound();
    // Searches by number or by name using the matching box; the class-name condition is added only
    // when Check3 is ticked.
    showFound(ExamSession::instance().store().findStudents(
        byNumber ? ExamStore::SearchBy::Number : ExamStore::SearchBy::Name,
        (byNumber ? txtXuehao : txtXingming)->text().trimmed(),
        Check3->isChecked() ? std::optional<QString>(txtProf->text().trimmed()) : std::nullopt));
    // The boxes show the first match; with no match they keep their text and only the label
    // changes.
    if (!found_.isEmpty())
        showCurrentRow();
    else
        Label3->setText(QStringLiteral("没有该学生。"));
}

void RosterWindow::cmdnext_Click() {
    page(+1);
}

void RosterWindow::cmdpre_Click() {
    page(-1);
}

// One row on, stopping at the ends. Paging needs a search result; without
// one the buttons do nothing.
void RosterWindow::page(int step) {
    if (!searched_ || found_.isEmpty())
        return;
    // Clamped to the ends: with 3 rows and pos_ at 2, +1 stays at 2, and -1 from 0 stays at 0.
    pos_ = qBound(0, pos_ + step, int(found_.size()) - 1);
    showCurrentRow();
}

void RosterWindow::cmdupdate_Click() {
    // A search without rows leaves no record to change either.
    if (!hasCurrentRow()) {
        dialogs().message(QStringLiteral("没有供更改的记录。"));
        return;
    }
    const std::optional<Student> s = typedStudent();
    if (!s)
        return;
    ExamStore store = ExamSession::instance().store();
    // A reference into found_, updated after the store so that paging away and back shows the
    // edited values.
    StudentRow& row = found_[pos_];
    // Checked only when the 学号 changed, so saving a student under their own number is no clash.
    if (s->number != row.student.number && store.numberTaken(s->number)) {
        dialogs().message(QStringLiteral("学号重复！"));
        return;
    }
    store.updateStudent(row.rowid, *s);
    row.student = *s;
    Label3->setText(QStringLiteral("信息修改成功。"));
}

void RosterWindow::Command1_Click() {
    // The search result would describe rows that no longer exist.
    forgetFound();
    // All or nothing, and one write to disk instead of one per student.
    ExamSession::instance().store().clearRoster();
    Label3->setText(QStringLiteral("学生信息记录已是空的！"));
}

void RosterWindow::cmdaddban_Click() {
    bool ok = false;
    // Any qint16 value passes, negative ones included; "40000" or "abc" is refused.
    const int n = txtBanadd->text().trimmed().toInt(&ok);
    if (!ok || n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max()) {
        dialogs().message(QStringLiteral("教学班号必须是不大于32767的整数。"));
        return;
    }
    // A class can be chosen only once.
    if (classes_.contains(qint16(n))) {
        dialogs().message(QStringLiteral("该班已选择。"));
        return;
    }
    // Once MaxClasses numbers are chosen, every further one is refused.
    if (classes_.size() >= MaxClasses) {
        dialogs().message(QStringLiteral("最多只能选择%1个教学班。").arg(MaxClasses));
        return;
    }
    classes_ << qint16(n);
    // Appends the number and a full-width comma, so the box lists classes_ in the order they were
    // added.
    txtadd->setText(txtadd->text() + QString::number(n) + QStringLiteral("，"));
}

void RosterWindow::stepClass(int delta) {
    bool ok = false;
    // Text that is not a number restarts from 10, so up gives 11; the result is clamped to
    // 0..32767, so down from 0 stays at 0.
    int n = txtBanadd->text().trimmed().toInt(&ok);
    if (!ok)
        n = 10;
    txtBanadd->setText(
        QString::number(qBound(0, n + delta, int(std::numeric_limits<qint16>::max()))));
}

void RosterWindow::cmdfilechose_Click() {
    const QString current = txtfrom->text().trimmed();
    // The dialog opens in the folder of the current path, or in the session's DataPath when the
    // box is empty; its result replaces the box's text.
    txtfrom->setText(dialogs().openFile(QStringLiteral("打开"),
                                        current.isEmpty() ? ExamSession::instance().DataPath
                                                          : QFileInfo(current).absolutePath(),
                                        rosterFileFilter()));
}

void RosterWindow::cmdIN_Click() {
    const QString source = txtfrom->text().trimmed();
    if (source.isEmpty()) {
        dialogs().message(QStringLiteral("请选择导入信息的来源文件。"));
        return;
    }
    if (classes_.isEmpty()) {
        dialogs().message(QStringLiteral("未给出要导入的教学班号。"), Dialogs::Buttons::Ok,
                          Dialogs::Icon::Warning);
        return;
    }
    QString imported;
    try {
        // The file is read whole once, and each class is then filtered from the rows in memory. A
        // RunTimeError from opening or from any class ends the loop, while classes already
        // imported stay imported and the success texts are skipped.
        const std::unique_ptr<RosterSource> from = openRosterSource(source);
        for (const qint16 c : std::as_const(classes_)) {
            const QList<RosterRow> rows = from->rowsOfClass(c);
            // A class without rows gets its own message and is left out of `imported`, and the
            // loop goes on.
            if (rows.isEmpty()) {
                dialogs().message(QStringLiteral("来源文件中没有") + QString::number(c) +
                                  QStringLiteral("班的学生信息。"));
                continue;
            }
            importClass(rows);
            // Builds a list such as "10,12," with ASCII commas for the label below.
            imported += QString::number(c) + QLatin1Char(',');
        }
    } catch (const RunTimeError& e) {
        reportError(dialogs(), e, ErrorReport{.before = QStringLiteral("出错：")});
        return;
    }
    // Shown even when no class had rows, in which case the list is empty.
    Label3->setText(QStringLiteral("选择的") + imported +
                    QStringLiteral("教学班的学生信息成功导入数据库。"));
    dialogs().message(QStringLiteral("倒入完毕"));
}

// One class in one transaction: a failure part-way leaves none of its rows.
void RosterWindow::importClass(const QList<RosterRow>& rows) {
    // The import changes the roster, so any earlier search result is dropped.
    forgetFound();
    QList<StudentValues> values;
    for (const RosterRow& row : rows)
        values << StudentValues{row.number, row.name, row.className, row.teachClass};
    ExamSession::instance().store().importStudents(values);
}

void RosterWindow::cmdexit_Click() {
    close();
}

void RosterWindow::Form_Unload() {
    // Clears the search and marks the window as needing a reload; classes_ is kept until the next
    // Form_Load empties it.
    forgetFound();
    loaded_ = false;
}

void RosterWindow::closeEvent(QCloseEvent* event) {
    Form_Unload();
    // The close is always accepted, and unloaded is emitted only after the state above has been
    // reset.
    event->accept();
    Q_EMIT unloaded();
}

} // namespace lumora
