#pragma once

#include "exam_db/database.h"
#include "exam_db/exam_store.h"
#include "exam_db/layout.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/device_monitor.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/machine_identity.h"
#include "session/exam_phase.h"
#include "transfer/transfer_progress.h"

#include <QString>
#include <functional>
#include <memory>

namespace lumora {

// The process-wide session record: paths, the database connection, the exam
// parameters, the student and the workstation. Filled at start-up and login,
// read by every window.
class ExamSession {
public:
    static ExamSession& instance();
    // Back to the empty record, with the given platform services (tests), or
    // the real ones when null.
    static void reset(std::unique_ptr<Dialogs> dialogs = nullptr,
                      std::unique_ptr<Clock> clock = nullptr,
                      std::unique_ptr<Launcher> launcher = nullptr,
                      std::unique_ptr<MachineIdentity> identity = nullptr,
                      std::unique_ptr<Desktop> desktop = nullptr);

    // Platform services.
    Dialogs& dialogs() { return *dialogs_; }
    Clock& clock() { return *clock_; }
    Launcher& launcher() { return *launcher_; }
    MachineIdentity& identity() { return *identity_; }
    Desktop& desktop() { return *desktop_; }
    // Where the exam stands; every window that takes answers observes it.
    ExamPhase& phase() { return *phase_; }
    // Measures the answering time while the program runs; tests drive their own.
    ElapsedClock& elapsed() { return *elapsed_; }
    void setElapsedClock(std::unique_ptr<ElapsedClock> clock) { elapsed_ = std::move(clock); }
    // Makes the device watch's monitor (libudev); tests put a fake here.
    std::function<std::unique_ptr<DeviceMonitor>()> makeDeviceMonitor = [] {
        return std::unique_ptr<DeviceMonitor>(std::make_unique<UdevDeviceMonitor>());
    };

    // The database file the connection is opened on (the key is a setting and
    // never kept here).
    QString ConnString;
    std::unique_ptr<Database> ExamDatabase;
    // The typed store on the open database; 3024 when start-up could not open it.
    ExamStore store() { return ExamStore(db()); }

    QString UnitName;
    QString CourseName;
    QString SittingName;
    QString CourseStyle;
    QString ServerIP;
    QString TeachClassNo;
    qint16 singleChoiceCount = 0;
    qint16 multipleChoiceCount = 0;
    qint16 fillInCount = 0;
    qint16 trueFalseCount = 0;
    qint16 shortAnswerCount = 0;
    qint16 officeCount = 0;
    qint16 programmingCount = 0;
    qint16 designCount = 0;
    QString ExamMinutes;
    QString StudentName;
    QString StudentNo;
    QString ClassName;
    QString ReportIP;
    QString LocalHostName;
    QString DbfPath;
    QString AppPath;
    QString DataPath;
    // Stands for drive C: the root folder of the settings.
    QString ArchiveRoot;
    QString LocalMAC;

    // The values the transfer progress handlers read when a state arrives.
    TransferContext transferContext();

    // Starts the batch file dbf/NAME of the paper hidden, not waited for;
    // error 53 when it is missing or cannot be started.
    void startBatch(const QString& name);

    // Closes the connection (the main window's unload).
    void closeDatabase();

    // The open database; throws RunTimeError 3024 when start-up could not open it.
    Database& db();

private:
    ExamSession();
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Launcher> launcher_;
    std::unique_ptr<MachineIdentity> identity_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ExamPhase> phase_ = std::make_unique<ExamPhase>();
    std::unique_ptr<ElapsedClock> elapsed_ = std::make_unique<SteadyElapsedClock>();
};

} // namespace lumora
