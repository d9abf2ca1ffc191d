/*
 * Watches for removable storage while a student is logged in. Construction copies the student's
 * and workstation's details from the session, then starts a device monitor whose arrival and
 * removal signals drive the rest. An arrival writes a notice file and sends it to the exam server
 * over the FTP channel, provided the class folder and server address pass
 * ServerTransfer::sortsAfterBlank. It then shows the warning window, which a removal closes. Only
 * one notice travels at a time: one written while the channel is busy waits until the channel
 * reports it finished, and a newer one replaces it.
 */
#include "storage_watch.h"

#include "device_warning.h"
#include "platform/device_monitor.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "transfer/ftp_channel.h"
#include "transfer/notice_file.h"
#include "transfer/server_transfer.h"
#include "windows/window_registry.h"

#include <QPlainTextEdit>

#include <optional>
#include <utility>

namespace lumora {

namespace {

// Registry key of the watch itself; load looks it up, so a second call returns the watch that
// already exists.
const QString kName = QStringLiteral("Form1");
// Registry key of the warning window, shared by the arrival that creates it and the removal that
// closes it.
const QString kWarning = QStringLiteral("FrmUSB");

// Shows a runtime error through the session's dialogs, so no notice failure escapes a signal
// handler.
void report(const RunTimeError& e) {
    reportError(ExamSession::instance().dialogs(), e);
}

} // namespace

// Builds the hidden window's widgets and wires the channel's finished signal to the pending-notice
// sender. getINFO runs before hook, so every copied field is filled before the monitor can signal
// an arrival.
StorageWatch::StorageWatch(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(kName);
    setWindowTitle(QStringLiteral("USB设备检测"));
    Txttip = new QPlainTextEdit(this);
    Txttip->setObjectName(QStringLiteral("Txttip"));
    Txttip->setPlainText(QStringLiteral("\n* 认 真 仔 细、 按 规 操 作 *\n"
                                        "\n！ 遵 守 考 试 纪 律 ！\n"
                                        "\n！ 坚 守 诚 信 品 格 ！"));
    noticeChannel = new FtpChannel(this);
    noticeChannel->setObjectName(QStringLiteral("Inet1"));
    connect(noticeChannel, &FtpChannel::finished, this, &StorageWatch::Inet1_StateChanged);

    getINFO();
    hook();
}

StorageWatch::~StorageWatch() {
    // Destroying the monitor also drops its connections, so no arrival or removal is handled after
    // this.
    unhook();
}

// Returns the registered watch, or creates one parented to mainWindow and registers it on the
// first call; later calls ignore mainWindow.
StorageWatch* StorageWatch::load(QWidget* mainWindow) {
    WindowRegistry& windows = WindowRegistry::instance();
    auto* watch = windows.find<StorageWatch>(kName);
    if (!watch) {
        watch = new StorageWatch(mainWindow);
        windows.put(kName, watch);
    }
    return watch;
}

// Copies the session values once; later changes to the session are not seen by the watch.
void StorageWatch::getINFO() {
    ExamSession& s = ExamSession::instance();
    StudentNo = s.StudentNo;
    StudentName = s.StudentName;
    ClassName = s.ClassName;
    // Every notice goes to the exam server; the notice names this
    // workstation's address, as the login notices do.
    ReportIP = s.ServerIP;
    LocalHostName = s.LocalHostName;
    LocalMAC = s.LocalMAC;
    // The class folder comes from the teaching class number through ServerTransfer; deviceArrived
    // writes but does not send when the folder fails sortsAfterBlank.
    ClassFolder = ServerTransfer::removableStorageFolder(s.TeachClassNo);
    LocalIP = s.identity().localIp();
}

void StorageWatch::hook() {
    ExamSession& s = ExamSession::instance();
    // The session makes the monitor and the watch owns it through monitor_, so unhook's reset ends
    // it.
    monitor_ = s.makeDeviceMonitor();
    connect(monitor_.get(), &DeviceMonitor::deviceArrived, this, &StorageWatch::deviceArrived);
    connect(monitor_.get(), &DeviceMonitor::deviceRemoved, this, &StorageWatch::deviceRemoved);
    QString error;
    // A failed start is only reported with its error text; construction still completes and
    // monitor_ keeps the monitor.
    if (!monitor_->start(&error))
        s.dialogs().hint(QStringLiteral("移动存储设备检测未能启动，请联系监考教师。\n") + error,
                         Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

void StorageWatch::unhook() {
    monitor_.reset();
}

void StorageWatch::deviceArrived() {
    ExamSession& s = ExamSession::instance();
    // Holds a failure so the warning can be shown before the error dialog.
    std::optional<RunTimeError> failure;
    try {
        // Writes the notice file from the copied student and workstation fields and the session
        // clock; the returned string is what sendNotice hands on.
        const QString notice =
            NoticeFile::write(NoticeKind::RemovableStorage,
                              NoticeValues{StudentNo, StudentName, ClassName, ClassFolder, LocalIP,
                                           LocalHostName, LocalMAC},
                              s.clock());
        // A class folder that fails sortsAfterBlank means the notice is written but not sent.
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

// Closes the warning only if one exists; warning(false) never creates one.
void StorageWatch::deviceRemoved() {
    if (DeviceWarning* w = warning(false))
        w->closeWarning();
}

void StorageWatch::sendNotice(const QString& notice) {
    // Without the server's address there is nowhere to send, as with the
    // other notices.
    if (!ServerTransfer::sortsAfterBlank(ReportIP))
        return;
    // A notice written while the previous one is on its way follows it.
    if (noticeChannel->stillExecuting()) {
        // Replaces any earlier pending notice, so at most one waits.
        pendingNotice_ = notice;
        return;
    }
    // The remote file name is built from the class folder, the student number and the host name.
    const QString remote = ServerTransfer::removableStorageNoticeName(
        TransferParty{ClassFolder, StudentNo, LocalHostName});
    ServerTransfer::send(*noticeChannel, ReportIP, ServerTransfer::noticeSend(notice, remote));
}

// Runs on each finished signal and does nothing when no notice is pending. The pending slot is
// emptied before the send, so a send that finds the channel busy again can fill it once more.
void StorageWatch::Inet1_StateChanged() {
    if (pendingNotice_.isEmpty())
        return;
    const QString notice = std::exchange(pendingNotice_, QString());
    try {
        sendNotice(notice);
    } catch (const RunTimeError& e) {
        // The error is reported, not thrown, because this runs from a signal.
        report(e);
    }
}

// Looks up the registered warning. With create true it makes and registers one when none exists;
// with create false it can return null.
DeviceWarning* StorageWatch::warning(bool create) {
    WindowRegistry& windows = WindowRegistry::instance();
    auto* w = windows.find<DeviceWarning>(kWarning);
    if (!w && create) {
        // Above the main window, and gone with it.
        w = new DeviceWarning(parentWidget() ? parentWidget() : this);
        windows.put(kWarning, w);
    }
    return w;
}

} // namespace lumora
