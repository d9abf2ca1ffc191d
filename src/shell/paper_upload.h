#pragma once

#include "platform/error_report.h"
#include "session/send_result.h"
#include "transfer/paper_upload_core.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumora {

class MainWindow;
class RunTimeError;

// Who asked for an upload: the student (menuSave), the clock or a catch-up
// try (silent), or the submission.
enum class UploadKind { Manual, Automatic, Submission };

// The upload routine of the main window: refuses while operation files are
// open, has the upload core stage, pack, check and send the paper through
// uploadChannel, and ends each upload it starts with one finished() signal.
// Nothing waits for it: the clock and the windows go on meanwhile.
class PaperUpload : public QObject {
    Q_OBJECT
public:
    explicit PaperUpload(MainWindow& window);
    ~PaperUpload() override;

    // The routine behind menuSave; the clock and submission call it too.
    // Refused while another upload runs ("正在与服务器通讯…" unless
    // automatic) or while operation files are open; returns whether it
    // started, in which case finished() follows.
    bool run(UploadKind kind = UploadKind::Manual);

    // True from the start of packing until the archive is checked.
    bool packing() const;
    // True while an upload has not ended (packing, sending or waiting).
    bool running() const;

    // The boxes for the upload that has just finished (none for an
    // automatic one apart from errors the student must act on). Called by
    // whoever handles finished(), at the moment its own order calls for.
    void reportOutcome();

Q_SIGNALS:
    // The upload's end, before any box about it.
    void finished(lumora::UploadKind kind, const lumora::SendResult& result);

private:
    bool operationFilesOpen(bool silent);
    void ended();
    static QString unreadableText(const QStringList& unreadable);
    static QString successText(const QString& receiptCode, bool submission);
    void reportReceiptError(const RunTimeError& e);
    const RunTimeError* stopError() const;
    ErrorReport stopReport() const;
    void showProgress(int percent); // -1: busy without a measure
    void hideProgress();

    MainWindow& w_;
    PaperUploadCore* core_;
    UploadKind kind_ = UploadKind::Manual;
    UploadOutcome outcome_; // of the upload that finished last
    SendResult result_;
};

} // namespace lumora
