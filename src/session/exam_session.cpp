/*
 * Keeps the one ExamSession in a function-local static unique_ptr. instance creates it on first
 * use with the system platform services, and reset replaces it with a fresh record, swapping in
 * each service given that is not null. The other methods read the record: the transfer context,
 * the batch launch from the paper's dbf folder, and the open database.
 */
#include "exam_session.h"

#include "platform/run_time_error.h"

#include <QDir>
#include <QFile>

namespace lumora {
namespace {
std::unique_ptr<ExamSession>& slot() {
    static std::unique_ptr<ExamSession> s;
    return s;
}
} // namespace

ExamSession::ExamSession()
    : dialogs_(std::make_unique<QtDialogs>()), clock_(std::make_unique<SystemClock>()),
      launcher_(std::make_unique<SystemLauncher>()),
      identity_(std::make_unique<SystemMachineIdentity>()),
      desktop_(std::make_unique<SystemDesktop>()) {}

ExamSession& ExamSession::instance() {
    if (!slot())
        slot().reset(new ExamSession());
    return *slot();
}

void ExamSession::reset(std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Clock> clock,
                        std::unique_ptr<Launcher> launcher,
                        std::unique_ptr<MachineIdentity> identity,
                        std::unique_ptr<Desktop> desktop) {
    // The old record goes with all its state, including its database connection, phase and elapsed
    // clock; a reference taken from instance() before this no longer refers to a live record.
    slot().reset(new ExamSession());
    ExamSession& s = *slot();
    if (dialogs)
        s.dialogs_ = std::move(dialogs);
    if (clock)
        s.clock_ = std::move(clock);
    if (launcher)
        s.launcher_ = std::move(launcher);
    if (identity)
        s.identity_ = std::move(identity);
    if (desktop)
        s.desktop_ = std::move(desktop);
}

TransferContext ExamSession::transferContext() {
    return TransferContext{ServerIP, TeachClassNo, StudentNo, LocalHostName, clock().timeText()};
}

void ExamSession::startBatch(const QString& name) {
    const QString file = QDir::cleanPath(AppPath) + QStringLiteral("/dbf/") + name;
    // A missing file and a failed start give the same error, 53, with the full path.
    if (!QFile::exists(file) || !launcher().startHidden(file))
        throw RunTimeError(RunTimeError::FileNotFound, QStringLiteral("文件未找到：%1").arg(file));
}

void ExamSession::closeDatabase() {
    ExamDatabase.reset();
}

Database& ExamSession::db() {
    // This throws after closeDatabase or after a start-up that did not open the paper; the message
    // names ConnString.
    if (!ExamDatabase)
        throw RunTimeError(RunTimeError::DbFileNotFound,
                           QStringLiteral("考试数据库没有打开：%1").arg(ConnString));
    return *ExamDatabase;
}

} // namespace lumora
