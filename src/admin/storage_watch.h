#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class QPlainTextEdit;

namespace lumora {

class DeviceMonitor;
class FtpChannel;
class DeviceWarning;

// The hidden device watch "USB设备检测" of a logged-in student: when
// removable storage arrives it writes the usbwarn notice, sends it to the
// exam server and shows the warning DeviceWarning; a removal closes the warning.
// Never shown. Watches from its load (construction) to its unload.
class StorageWatch : public QWidget {
    Q_OBJECT
public:
    explicit StorageWatch(QWidget* parent = nullptr);
    ~StorageWatch() override;

    // The one watch of the run, made after a successful login below the main
    // window (it goes with it).
    static StorageWatch* load(QWidget* mainWindow);

    QPlainTextEdit* Txttip;
    FtpChannel* noticeChannel;

    // Taken from the session once, at load.
    QString StudentNo;
    QString StudentName;
    QString ClassName;
    QString ReportIP; // the exam server the notice is sent to
    QString LocalHostName;
    QString LocalMAC;
    QString ClassFolder; // 教学班号, "0" without one
    QString LocalIP;     // the notice's "IP地址：" line: this workstation

    void getINFO();

    // The watch: a removable device arrived, or went away again.
    void deviceArrived();
    void deviceRemoved();

private:
    void hook();
    void unhook();
    void sendNotice(const QString& notice);
    void Inet1_StateChanged();
    DeviceWarning* warning(bool create);

    std::unique_ptr<DeviceMonitor> monitor_;
    QString pendingNotice_; // a notice written while the channel was busy
};

} // namespace lumora
