#pragma once

#include "platform/clock.h"
#include "session/upload_retry.h"
#include "support/ftp_server_fixture.h"
#include "support/lab_workstation.h"
#include "transfer/paper_packer.h"

#include <QObject>
#include <optional>

namespace lumora::test {

// A workstation's automatic uploads as its main window drives them, without
// windows: the regular upload (which takes over from any catch-up), and after
// a failed one the tries of the catch-up schedule, never two at once. Time is
// whatever `elapsed` says: a clock moved by hand in a test, the steady clock
// in a benchmark.
class AutomaticUploads {
public:
    AutomaticUploads(Workstation& ws, const ElapsedClock& elapsed)
        : ws_(ws), elapsed_(elapsed), retry_(elapsed),
          finished_(QObject::connect(&ws.core, &PaperUploadCore::finished, [this] { ended(); })) {}
    ~AutomaticUploads() { QObject::disconnect(finished_); }
    AutomaticUploads(const AutomaticUploads&) = delete;
    AutomaticUploads& operator=(const AutomaticUploads&) = delete;

    // The regular upload; refused silently while one runs.
    void regular() {
        retry_.reset();
        start();
    }
    // A catch-up try, when one is due.
    void catchUp() {
        if (retry_.due(ws_.core.busy()))
            start();
    }

    int started() const { return started_; }
    int failed() const { return failed_; }
    // Elapsed time at which the last confirmed upload ended, and at which
    // the last upload started.
    std::optional<qint64> lastConfirmedMs() const { return lastConfirmedMs_; }
    std::optional<qint64> lastStartedMs() const { return lastStartedMs_; }
    const UploadRetry& retry() const { return retry_; }

private:
    void start() {
        if (ws_.core.start(ws_.request(QStringLiteral("127.0.0.1")))) {
            running_ = true;
            ++started_;
            lastStartedMs_ = elapsed_.elapsedMs();
        }
    }
    void ended() {
        if (!running_)
            return;
        running_ = false;
        if (ws_.core.outcome().confirmed) {
            lastConfirmedMs_ = elapsed_.elapsedMs();
            retry_.reset();
        } else {
            ++failed_;
            retry_.failed();
        }
    }

    Workstation& ws_;
    const ElapsedClock& elapsed_;
    UploadRetry retry_;
    QMetaObject::Connection finished_;
    bool running_ = false;
    int started_ = 0;
    int failed_ = 0;
    std::optional<qint64> lastConfirmedMs_;
    std::optional<qint64> lastStartedMs_;
};

// The server holds, byte for byte, the workstation's latest packed paper,
// and that paper holds the file `answer` of its paper folder.
inline bool serverCopyCurrent(const Workstation& ws, const FtpServerFixture& server,
                              const QString& answer) {
    if (ws.core.busy())
        return false;
    const QByteArray local = sha256Of(ws.archive());
    return !local.isEmpty() && sha256Of(server.file(ws.serverPath())) == local &&
           zipEntryNames(ws.archive()).contains(QFile::encodeName(ws.id + u'/' + answer));
}

} // namespace lumora::test
