#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumora {

class MainWindow;
class PaperUploadCore;
class RunTimeError;
struct UploadOutcome;

// The upload routine of the main window: refuses while operation files are
// open, has the upload core stage, pack, check and send the paper through
// uploadChannel, and reports the outcome, with events running throughout.
class PaperUpload : public QObject {
    Q_OBJECT
public:
    explicit PaperUpload(MainWindow& window);
    ~PaperUpload() override;

    // The routine behind menuSave; the clock and submission call it too.
    // Called again while an upload packs or sends, it is refused before
    // packing ("正在与服务器通讯…" for a manual one) and returns at once.
    // `submission`: the archive is the submission's (see UploadRequest).
    void run(bool submission = false);

    // True from the start of packing until the archive is checked.
    bool packing() const;
    // True while a run has not ended (packing, sending or waiting).
    bool running() const;

private:
    bool operationFilesOpen(bool silent);
    UploadOutcome upload(const QString& programFolder, const QString& serverIp, bool submission);
    static QString unreadableText(const QStringList& unreadable);
    static QString successText(const UploadOutcome& outcome, bool submission);
    void reportReceiptError(const RunTimeError& e);
    void reportUploadError(const RunTimeError& e);
    void reportPackError(const RunTimeError& e);
    void showProgress(int percent); // -1: busy without a measure
    void hideProgress();

    MainWindow& w_;
    PaperUploadCore* core_;
    int depth_ = 0;
};

} // namespace lumora
