/*
 * Watches for removable storage during the exam. The constructor copies the student's identity and
 * addresses from the exam session, then starts a device monitor whose arrival and removal signals
 * drive the rest. An arrival writes a notice file, sends it to the exam server over the FTP
 * channel when ServerTransfer::sortsAfterBlank accepts the class folder and server address, and
 * shows the shared FrmUSB warning; a removal closes one showing of that warning. A notice written
 * while the channel is busy is held in pendingNotice_ and sent once the channel reports an error
 * or completion.
 */
#include "Form1.h"

#include "FrmUSB.h"
#include "platform/device_monitor.h"
#include "platform/error_report.h"
#include "platform/ftp_channel.h"
#include "platform/run_time_error.h"
#include "platform/window_registry.h"
#include "session/exam_session.h"
#include "transfer/notice_file.h"
#include "transfer/server_transfer.h"

#include <QPlainTextEdit>

#include <optional>
#include <utility>

namespace lumora {

namespace {

// kName is both this form's object name and its registry key, so load can find the same instance
// again. kWarning is the registry key of the warning window.
const QString kName = QStringLiteral("Form1");
const QString kWarning = QStringLiteral("FrmUSB");

void report(const RunTimeError& e) {
    reportError(ExamSession::instance().dialogs(), e);
}

} // namespace

// getINFO must run before hook, because an arrival handler reads the copied fields as soon as the
// monitor is running.
Form1::Form1(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(kName);
    setWindowTitle(QStringLiteral("USB设备检测"));
    Txttip = new QPlainTextEdit(this);
    Txttip->setObjectName(QStringLiteral("Txttip"));
    Txttip->setPlainText(QStringLiteral("\n* 认 真 仔 细、 按 规 操 作 *\n"
                                        "\n！ 遵 守 考 试 纪 律 ！\n"
                                        "\n！ 坚 守 诚 信 品 格 ！"));
    Inet1 = new FtpChannel(this);
    Inet1->setObjectName(QStringLiteral("Inet1"));
    connect(Inet1, &FtpChannel::stateChanged, this, &Form1::Inet1_StateChanged);

    getINFO();
    hook();
}

// Releasing the monitor here stops its signals before the form's members are torn down.
Form1::~Form1() {
    unhook();
}

// Only the first call creates the form, parented to mainWindow. Later calls return the registered
// instance and ignore their argument.
Form1* Form1::load(QWidget* mainWindow) {
    WindowRegistry& windows = WindowRegistry::instance();
    auto* watch = windows.find<Form1>(kName);
    if (!watch) {
        watch = new Form1(mainWindow);
        windows.put(kName, watch);
    }
    return watch;
}

// The values are copied once, so later changes to the session do not reach notices from this form.
void Form1::getINFO() {
    ExamSession& s = ExamSession::instance();
    StudentNo = s.StudentNo;
    StudentName = s.StudentName;
    ClassName = s.ClassName;
    // Every notice goes to the exam server; the notice names this
    // workstation's address, as the login notices do.
    ReportIP = s.ServerIP;
    LocalHostName = s.LocalHostName;
    LocalMAC = s.LocalMAC;
    ClassFolder = ServerTransfer::removableStorageFolder(s.TeachClassNo);
    LocalIP = s.identity().localIp();
}

void Form1::hook() {
    ExamSession& s = ExamSession::instance();
    monitor_ = s.makeDeviceMonitor();
    connect(monitor_.get(), &DeviceMonitor::deviceArrived, this, &Form1::deviceArrived);
    connect(monitor_.get(), &DeviceMonitor::deviceRemoved, this, &Form1::deviceRemoved);
    QString error;
    // If starting fails, the invigilator is told, but the form stays and no error is raised.
    if (!monitor_->start(&error))
        s.dialogs().hint(QStringLiteral("移动存储设备检测未能启动，请联系监考教师。\n") + error,
                         Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

void Form1::unhook() {
    monitor_.reset();
}

void Form1::deviceArrived() {
    ExamSession& s = ExamSession::instance();
    std::optional<RunTimeError> failure;
    try {
        const QString notice =
            NoticeFile::write(NoticeKind::RemovableStorage,
                              NoticeValues{StudentNo, StudentName, ClassName, ClassFolder, LocalIP,
                                           LocalHostName, LocalMAC},
                              s.clock());
        // A notice-writing failure skips the send but still shows the warning below.
        if (ServerTransfer::sortsAfterBlank(ClassFolder))
            sendNotice(notice);
    } catch (const RunTimeError& e) {
        failure = e;
    }
    // The device is in all the same: warn first, so that a removal while
    // the failure is on screen finds the warning to close.
    warning(true)->showWarning();
    if (failure)
        report(*failure);
}

void Form1::deviceRemoved() {
    if (FrmUSB* w = warning(false))
        w->closeWarning();
}

void Form1::sendNotice(const QString& notice) {
    // Without the server's address there is nowhere to send, as with the
    // other notices.
    if (!ServerTransfer::sortsAfterBlank(ReportIP))
        return;
    // A notice written while the previous one is on its way follows it.
    if (Inet1->stillExecuting()) {
        // Only one notice waits; a second one written while the channel is busy replaces the
        // first.
        pendingNotice_ = notice;
        return;
    }
    // The remote name is built from the class folder, the student number and the host name.
    const QString remote = ServerTransfer::removableStorageNoticeName(
        TransferParty{ClassFolder, StudentNo, LocalHostName});
    ServerTransfer::send(*Inet1, ReportIP, ServerTransfer::noticeOperation(notice, remote));
}

void Form1::Inet1_StateChanged(int state) {
    // Only the error and completed states end a transfer, so only they release the waiting notice.
    if ((state != FtpChannel::StateError && state != FtpChannel::StateCompleted) ||
        pendingNotice_.isEmpty())
        return;
    // The field is emptied before sending, so a send that finds the channel still busy stores the
    // notice again instead of losing it.
    const QString notice = std::exchange(pendingNotice_, QString());
    try {
        // This runs as a slot, so errors are caught and reported here rather than allowed to
        // escape into the event loop.
        sendNotice(notice);
    } catch (const RunTimeError& e) {
        report(e);
    }
}

// With create false, as on removal, a removal with no warning on screen creates nothing.
FrmUSB* Form1::warning(bool create) {
    WindowRegistry& windows = WindowRegistry::instance();
    auto* w = windows.find<FrmUSB>(kWarning);
    if (!w && create) {
        // Above the main window, and gone with it.
        w = new FrmUSB(parentWidget() ? parentWidget() : this);
        windows.put(kWarning, w);
    }
    return w;
}

} // namespace lumora
