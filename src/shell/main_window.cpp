#include "main_window.h"

#include "admin/about_window.h"
#include "admin/help_window.h"
#include "admin/password_prompt.h"
#include "platform/run_time_error.h"
#include "session/exam_clock.h"
#include "session/exam_session.h"
#include "session/guarded_handler.h"
#include "session/pending_answers.h"
#include "session/submission.h"
#include "session/upload_retry.h"
#include "shell/answer_stop_window.h"
#include "shell/paper_upload.h"
#include "transfer/ftp_channel.h"
#include "transfer/transfer_progress.h"
#include "windows/window_registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

namespace lumora {
namespace {

// The question types in the order the menu and the first window follow.
struct QuestionType {
    qint16 ExamSession::*count;
    QAction* MainWindow::*menu;
    const char* menuName;
    const char* caption;
    const char* window;
};
const QuestionType Types[] = {
    {&ExamSession::singleChoiceCount, &MainWindow::menuDXT, "menuDXT", "单选题", "FormDXT"},
    {&ExamSession::multipleChoiceCount, &MainWindow::menuDUOXT, "menuDUOXT", "任选题", "FormDUOXT"},
    {&ExamSession::fillInCount, &MainWindow::menuTKT, "menuTKT", "填空题", "FormTKT"},
    {&ExamSession::trueFalseCount, &MainWindow::menuPDT, "menuPDT", "判断题", "FormPDT"},
    {&ExamSession::shortAnswerCount, &MainWindow::menuJDT, "menuJDT", "简答题", "FormJianDa"},
    {&ExamSession::officeCount, &MainWindow::menuOFFICE, "menuOFFICE", "OFFICE操作题",
     "FormOFFICE"},
    {&ExamSession::programmingCount, &MainWindow::menuCXSJ, "menuCXSJ", "程序设计题",
     "FormChengXuSJ"},
    {&ExamSession::designCount, &MainWindow::menuSJCZ, "menuSJCZ", "设计操作题", "FormSheJiCZ"},
};

} // namespace

QString MainWindow::helpText() {
    const QStringList lines{
        QString(),
        QStringLiteral("【提示】"),
        QStringLiteral(" ①为了保证网络通畅，有防火墙弹出提示时请选---【解除阻止】。"),
        QStringLiteral(" ②一定注意在每道主观题点---【保存回答】。"),
        QStringLiteral(" ③虽然程序会定时备份试卷到服务器，但考生在完成关键部分操作后也可手动执行---"
                       "【上传所有到服务器】---以便发生意外时从服务器恢复试卷。"),
        QStringLiteral(" ④上传服务器时要确保收到---【文件传输成功】---的回送消息。"),
        QStringLiteral("  有问题请及时联系监考教师，不按要求操作造成的后果由考生自负。"),
        QStringLiteral("  更多提示请参考<考生须知>。"),
        QString(),
        QStringLiteral("【警告】"),
        QStringLiteral(" ①禁止使用移动存储设备，"),
        QStringLiteral(" ②禁止在同一套试卷登陆不同的学号，"),
        QStringLiteral(" 考试中的违规操作均会记录在服务器！"),
        QString(),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Lumora"));
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);
    buildMenus();

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    panel1_ = new QLabel(StatusBar1);
    panel1_->setObjectName(QStringLiteral("panel1"));
    panel2_ = new QLabel(StatusBar1);
    panel2_->setObjectName(QStringLiteral("panel2"));
    StatusBar1->addWidget(panel1_, 1);
    StatusBar1->addPermanentWidget(panel2_);
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(200);
    ProgressBar1->hide();
    StatusBar1->addPermanentWidget(ProgressBar1);

    uploadChannel = new FtpChannel(this);
    uploadChannel->setObjectName(QStringLiteral("Inet2"));
    new MainTransferProgress(
        *uploadChannel, [this] { return panelText(1); },
        [this](const QString& text) { setPanelText(1, text); },
        [] { return ExamSession::instance().transferContext(); }, this);
    paperUpload_ = new PaperUpload(*this);
    connect(paperUpload_, &PaperUpload::finished, this, guard(this, &MainWindow::onUploadFinished));
    resize(1024, 720); // the size it takes when the student restores it
    setWindowState(windowState() | Qt::WindowMaximized);

    clock_ = new ExamClock(ExamSession::instance().elapsed(), this);
    Timer1 = clock_->timer();
    connect(clock_, &ExamClock::remainingChanged, this,
            [this](const QString& text) { setPanelText(2, text); });
    retry_ = std::make_unique<UploadRetry>(ExamSession::instance().elapsed());
    connect(clock_, &ExamClock::uploadDue, this, guard([this] {
                // The regular upload takes over from any catch-up.
                retry_->reset();
                automaticUpload();
            }));
    connect(Timer1, &QTimer::timeout, this, guard(this, &MainWindow::catchUp));
    ExamPhase& phase = ExamSession::instance().phase();
    connect(clock_, &ExamClock::timeUp, &phase, &ExamPhase::stop);
    connect(clock_, &ExamClock::warned, &phase, &ExamPhase::warn);
    connect(&phase, &ExamPhase::changed, this, [this](ExamPhase::Phase now) {
        if (now != ExamPhase::Phase::Stopped)
            return;
        // Whatever a box or file dialog of answering would store is refused
        // from now on: they close, before the time-up box shows.
        ExamSession::instance().dialogs().dismissAll();
        stopAnswering(false);
    });
    connect(clock_, &ExamClock::failed, this, [this] { EndProgram(); });
    EndProgram = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        QCoreApplication::exit(1);
    };
    clock_->start();
    Form_Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    auto item = [this, bar](const char* name, const QString& caption) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        bar->addAction(a);
        return a;
    };
    for (const QuestionType& t : Types) {
        QAction* a = item(t.menuName, QString::fromUtf8(t.caption));
        a->setVisible(false);
        this->*(t.menu) = a;
        const QString window = QString::fromUtf8(t.window);
        connect(a, &QAction::triggered, this,
                guard([this, window] { showQuestionWindow(window); }));
    }
    menuSave = item("menuSave", QStringLiteral("上传试卷"));
    menuJiaojuan = item("menuJiaojuan", QStringLiteral("交卷"));

    menuw = bar->addMenu(QStringLiteral("窗口"));
    menuw->setObjectName(QStringLiteral("menuw"));
    auto sub = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setParent(this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    menuarrang = sub(menuw, "menuarrang", QStringLiteral("层叠"));
    menup1 = sub(menuw, "menup1", QStringLiteral("水平平铺"));
    menup2 = sub(menuw, "menup2", QStringLiteral("垂直平铺"));
    menup3 = sub(menuw, "menup3", QStringLiteral("排列图标"));
    menuw->menuAction()->setVisible(false);

    menuhelp = item("menuhelp", QStringLiteral("帮助"));
    menuAbout = item("menuAbout", QStringLiteral("关于"));
    menuexit = item("menuexit", QStringLiteral("退出"));
    menuexit->setVisible(false);
    menu_admin = bar->addMenu(QStringLiteral("管理员操作"));
    menu_admin->setObjectName(QStringLiteral("menu_admin"));
    // Shown, so that the invigilator can reach menuUSB; it asks for the password.
    menuUSB = sub(menu_admin, "menuUSB", QStringLiteral("解禁U盘"));
    mnu_min = item("mnu_min", QStringLiteral("最小化窗口"));
    mnu_min->setVisible(false);

    connect(menuSave, &QAction::triggered, this, guard(this, &MainWindow::menuSave_Click));
    connect(menuJiaojuan, &QAction::triggered, this, guard(this, &MainWindow::menuJiaojuan_Click));
    connect(menuarrang, &QAction::triggered, this, guard(this, &MainWindow::menuarrang_Click));
    connect(menup1, &QAction::triggered, this, guard(this, &MainWindow::menup1_Click));
    connect(menup2, &QAction::triggered, this, guard(this, &MainWindow::menup2_Click));
    connect(menup3, &QAction::triggered, this, guard(this, &MainWindow::menup3_Click));
    connect(menuhelp, &QAction::triggered, this, guard(this, &MainWindow::menuhelp_Click));
    connect(menuAbout, &QAction::triggered, this, guard(this, &MainWindow::menuAbout_Click));
    connect(mnu_min, &QAction::triggered, this, guard(this, &MainWindow::mnu_min_Click));
    connect(menuexit, &QAction::triggered, this, guard(this, &MainWindow::menuexit_Click));
    connect(menuUSB, &QAction::triggered, this, guard(this, &MainWindow::menuUSB_Click));
}

void MainWindow::setPanelText(int panel, const QString& text) {
    (panel == 2 ? panel2_ : panel1_)->setText(text);
}

QString MainWindow::panelText(int panel) const {
    return (panel == 2 ? panel2_ : panel1_)->text();
}

void MainWindow::Form_Load() {
    ExamSession& s = ExamSession::instance();
    NoExitPrompt = AboutShown = HelpShown = false;
    setWindowTitle(windowTitle() + QStringLiteral("  ") + s.CourseName + QStringLiteral("  ") +
                   s.SittingName);

    int total = 0;
    for (const QuestionType& t : Types)
        total += s.*(t.count);
    if (total == 0) {
        s.dialogs().message(QStringLiteral("题量为0，试卷错误，请联系监考老师！"));
        return;
    }
    for (const QuestionType& t : Types)
        if (s.*(t.count) > 0)
            (this->*(t.menu))->setVisible(true);

    OperationFiles.clear();
    if (s.officeCount > 0)
        fillOperationFiles(tables::OFFICE, s.officeCount, false);
    if (s.programmingCount > 0)
        fillOperationFiles(tables::ChengXuSJ, s.programmingCount, true);
    if (s.designCount > 0)
        fillOperationFiles(tables::SheJiCZ, s.designCount, true);

    // A paper past its time (a restart after time-up) stops before any
    // question window can take an answer; the box waits for the window.
    stoppedAtLoad_ = clock_->checkTimeUp();
    for (const QuestionType& t : Types) {
        if (s.*(t.count) > 0) {
            showQuestionWindow(QString::fromUtf8(t.window));
            break;
        }
    }
}

QString MainWindow::remainingText(qint64 R) {
    return ExamClock::remainingText(R);
}

void MainWindow::Timer1_Timer() {
    clock_->tick();
    catchUp();
}

void MainWindow::catchUp() {
    if (retry_->due(busyWithServer()))
        automaticUpload();
}

void MainWindow::automaticUpload() {
    // An upload already under way refuses this one silently: its own
    // result counts for the schedule.
    paperUpload_->run(UploadKind::Automatic);
}

void MainWindow::onUploadFinished(UploadKind kind, const SendResult& result) {
    if (kind == UploadKind::Submission) {
        Submission::finish(result, Submission::Finish{[this] { paperUpload_->reportOutcome(); },
                                                      [this] {
                                                          stopAnswering(true);
                                                          clock_->stop();
                                                          NoExitPrompt = true;
                                                      },
                                                      [this] { close(); }});
    } else {
        paperUpload_->reportOutcome();
    }
    if (result.confirmed) {
        lastConfirmed_ = panelText(1);
        retry_->reset();
    } else {
        // Whoever started it, the server's copy is now behind: silent tries
        // follow until one gets through.
        retry_->failed();
        // Tries are silent: the panel says how current the server's copy is.
        if (kind == UploadKind::Automatic && !lastConfirmed_.isEmpty())
            setPanelText(1, panelText(1) + QStringLiteral("  ") + lastConfirmed_);
    }
    Q_EMIT uploadFinished(kind, result);
}

// Appends one group of positions; a group is as long as its question count,
// whatever the table holds.
void MainWindow::fillOperationFiles(const QString& table, int count, bool trim) {
    const QStringList names = ExamSession::instance().store().practicalFileNames(table);
    for (int i = 0; i < count; ++i) {
        const QString name = names.value(i);
        OperationFiles << (trim ? name.trimmed() : name);
    }
}

namespace {
// A question window that is neither maximised nor minimised lies wholly
// inside the work area: a form's own size, or the size it had before the
// area shrank, may be wider than the screen. Before the main window is
// shown its area has no size yet, so nothing is fitted then.
void keepInsideArea(QMdiSubWindow* sub) {
    if (!sub->mdiArea() || !sub->mdiArea()->isVisible() || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect area = sub->mdiArea()->viewport()->rect();
    QRect g = sub->geometry();
    g.setSize(g.size().boundedTo(area.size()));
    g.moveTo(qBound(0, g.left(), area.width() - g.width()),
             qBound(0, g.top(), area.height() - g.height()));
    if (g != sub->geometry())
        sub->setGeometry(g);
}
} // namespace

QMdiSubWindow* MainWindow::subWindowOf(QWidget* w) const {
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub->widget() == w)
            return sub;
    return nullptr;
}

QWidget* MainWindow::showQuestionWindow(const QString& windowName) {
    QWidget* w = WindowRegistry::instance().get(windowName);
    if (!w)
        return nullptr;
    QMdiSubWindow* sub = subWindowOf(w);
    if (!sub) {
        // A form has no layout and so no size hint: its sub window would
        // start as a bare title bar and, un-maximised whenever another window
        // is maximised over it, shrink back to that. It starts at the form's
        // own size.
        const QSize size = w->size();
        sub = mdiArea->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->resize(size.grownBy(sub->contentsMargins()));
        connect(sub, &QMdiSubWindow::windowStateChanged, sub, [sub] { keepInsideArea(sub); });
    }
    sub->show();
    keepInsideArea(sub);
    w->show();
    mdiArea->setActiveSubWindow(sub);
    sub->raise();
    return w;
}

AnswerStopWindow& MainWindow::stopWindow() {
    if (!stop_)
        stop_ = new AnswerStopWindow(*this);
    return *stop_;
}

UnlockWindow& MainWindow::unlockWindow() {
    if (!unlock_)
        unlock_ = new UnlockWindow(*this);
    return *unlock_;
}

void MainWindow::stopAnswering(bool helpToo) {
    for (QAction* a : {menuCXSJ, menuOFFICE, menuSJCZ, menuJDT, menuDXT, menuDUOXT, menuTKT,
                       menuPDT, menuarrang})
        a->setEnabled(false);
    menuw->setEnabled(false);
    menuw->menuAction()->setEnabled(false);
    if (helpToo) {
        menuhelp->setEnabled(false);
        menuAbout->setEnabled(false);
    }
    // The question windows stay open but take no input.
    mdiArea->setEnabled(false);
    AnswerStopWindow& stop = stopWindow();
    stop.show();
    stop.raise();
    stop.activateWindow();
}

void MainWindow::resumeAnswering() {
    // The question menus come back with the windows: the student must reach
    // every question again.
    ExamSession& s = ExamSession::instance();
    for (const QuestionType& t : Types)
        (this->*(t.menu))->setEnabled(true);
    menuarrang->setEnabled(true);
    menuw->setEnabled(true);
    menuw->menuAction()->setEnabled(true);
    mdiArea->setEnabled(true);
    for (const QuestionType& t : Types)
        if (s.*(t.count) > 0)
            showQuestionWindow(QString::fromUtf8(t.window));
    stopWindow().unload();
    s.phase().extend();
    clock_->start();
}

void MainWindow::menuSave_Click() {
    upload();
}

bool MainWindow::upload(UploadKind kind) {
    if (!paperUpload_->run(kind))
        return false;
    // The student's own upload or the submission sends the paper itself.
    if (kind != UploadKind::Automatic)
        retry_->reset();
    return true;
}

void MainWindow::menuarrang_Click() {
    mdiArea->cascadeSubWindows();
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        keepInsideArea(sub);
}

namespace {
// Shares the area among the shown, not minimised children: side by side
// (each a full-height column) or one above another (each a full-width row).
// The last one takes what the division leaves over.
void tile(QMdiArea* mdiArea, Qt::Orientation orientation) {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub->isVisible() && !sub->isMinimized())
            subs << sub;
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const bool columns = orientation == Qt::Horizontal;
    const int total = columns ? area.width() : area.height();
    const int step = total / int(subs.size());
    for (int i = 0; i < subs.size(); ++i) {
        const int length = i + 1 == subs.size() ? total - i * step : step;
        subs[i]->showNormal();
        if (columns)
            subs[i]->setGeometry(i * step, 0, length, area.height());
        else
            subs[i]->setGeometry(0, i * step, area.width(), length);
    }
}
} // namespace

void MainWindow::menup1_Click() {
    tile(mdiArea, Qt::Horizontal);
}

void MainWindow::menup2_Click() {
    tile(mdiArea, Qt::Vertical);
}

// Lines the minimised children up along the bottom edge.
void MainWindow::menup3_Click() {
    const QRect area = mdiArea->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        sub->move(x, area.height() - sub->height());
        x += sub->width();
    }
}

void MainWindow::menuhelp_Click() {
    auto* help = WindowRegistry::instance().get<HelpWindow>(QStringLiteral("frmhelp"));
    if (!help) {
        help = new HelpWindow(this);
        WindowRegistry::instance().put(QStringLiteral("frmhelp"), help);
        connect(help, &HelpWindow::unloaded, this, [this] { HelpShown = false; });
    }
    help->Text1->setPlainText(helpText());
    help->setWindowState(help->windowState() & ~Qt::WindowMinimized);
    help->show();
    help->raise();
    HelpShown = true;
}

void MainWindow::menuAbout_Click() {
    auto* about = WindowRegistry::instance().get<AboutWindow>(QStringLiteral("frmAbout"));
    if (!about) {
        about = new AboutWindow(this);
        WindowRegistry::instance().put(QStringLiteral("frmAbout"), about);
        connect(about, &AboutWindow::unloaded, this, [this] { AboutShown = false; });
    }
    about->show();
    about->raise();
    AboutShown = true;
}

void MainWindow::mnu_min_Click() {
    showMinimized();
}

void MainWindow::menuexit_Click() {
    close();
}

void MainWindow::menuUSB_Click() {
    if (askInvigilatorPassword() == PasswordCheck::Accepted)
        ExamSession::instance().startBatch(QStringLiteral("ushow.bat"));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (std::exchange(shownOnce_, true) || !stoppedAtLoad_)
        return;
    // Past its time at load: the answer stop goes in front of this window,
    // as at a live time-up, once the window manager has placed it.
    QTimer::singleShot(0, this, [this] {
        if (!stop_ || ExamSession::instance().phase().answering())
            return;
        stop_->show();
        stop_->raise();
        stop_->activateWindow();
        clock_->announceTimeUp();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}

bool MainWindow::busyWithServer() const {
    return paperUpload_->running() || uploadChannel->stillExecuting();
}

bool MainWindow::Form_Unload() {
    ExamSession& s = ExamSession::instance();
    // Closing now would pull the window out from under the upload, and the
    // paper on the server might be half sent.
    if (busyWithServer()) {
        s.dialogs().message(QStringLiteral("正在与服务器通讯，请稍候再执行本功能。"));
        return false;
    }
    if (!NoExitPrompt) {
        const auto answer = s.dialogs().message(
            QStringLiteral(
                "退出考试系统，打开的相关操作文件会关闭并终止考试，请先保存相关文件并执行 "
                "'上传试卷' 操作，确定要退出考试？"),
            Dialogs::Buttons::OkCancel, Dialogs::Icon::Warning);
        if (answer != Dialogs::Answer::Ok)
            return false;
    }
    // Typed text that cannot be stored keeps the exam open: closing the
    // database now would lose it (the window has said why).
    if (!storePendingAnswers(this))
        return false;
    // The window is going: the clock must not tick on a closed database.
    clock_->stop();
    if (stop_)
        stop_->unload();
    if (unlock_)
        unlock_->close();
    // From here every step runs even when an earlier one fails.
    auto attempt = [](const auto& step) {
        try {
            step();
        } catch (const std::exception&) {
        }
    };
    if (AboutShown)
        attempt([] {
            if (QWidget* w = WindowRegistry::instance().find(QStringLiteral("frmAbout")))
                w->close();
        });
    if (HelpShown)
        attempt([] {
            if (QWidget* w = WindowRegistry::instance().find(QStringLiteral("frmhelp")))
                w->close();
        });
    // The device watch ends with the exam.
    attempt([] { delete WindowRegistry::instance().find(QStringLiteral("Form1")); });
    // Question windows keep recordsets on the connection: they unload first.
    attempt([this] { mdiArea->closeAllSubWindows(); });
    attempt([&s] { s.closeDatabase(); });
    return true;
}

} // namespace lumora
