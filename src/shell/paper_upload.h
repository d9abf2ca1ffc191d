#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace lumora {

class frmMain;
class PaperPacker;
class RunTimeError;

// Where an upload puts the paper, below the root folder that stands for
// drive C: the private staging folder root/id, the copy of the paper folder
// root/id/id and the self-extracting archive root/id/id.exe.
struct PaperArchive {
    QString root;
    QString id; // the student number

    // Throws RunTimeError 52 unless the id can name one folder inside root:
    // the student number comes from the roster and must not lead elsewhere.
    void checkId() const;
    QString stagingFolder() const { return root + u'/' + id; }
    QString copyFolder() const { return stagingFolder() + u'/' + id; }
    QString archive() const { return stagingFolder() + u'/' + id + QStringLiteral(".exe"); }
};

// The upload routine of the main window: refuses while operation files are
// open, stages and packs the paper off the UI thread, sends the archive
// through Inet2 and waits for that transfer, with events running throughout.
class PaperUpload : public QObject {
    Q_OBJECT
public:
    explicit PaperUpload(frmMain& window);
    ~PaperUpload() override;

    // The routine behind menuSave; the clock and submission call it too.
    // Called again while an upload packs or sends, it is refused before
    // packing ("正在与服务器通讯…" for a manual one) and returns at once.
    void run();

    // Stages the paper folder of ProgramFolder and builds the archive;
    // reports its own failures and returns false after one.
    bool PackPaper(const QString& ProgramFolder);

    // True from the start of packing until the archive is complete.
    bool packing() const { return packing_; }
    // True while a run has not ended (packing, sending or waiting).
    bool running() const { return depth_ > 0 || packing_; }

private:
    bool operationFilesOpen(bool silent);
    void stage(const PaperArchive& paper, const QString& source);
    void runPacker(const PaperArchive& paper);
    void checkArchive(const PaperArchive& paper, const QString& source);
    QString unreadableText() const;
    void sendPaper(const PaperArchive& paper);
    void reportUploadError(const RunTimeError& e);
    void reportPackError(const RunTimeError& e);
    void showProgress(int percent); // -1: busy without a measure
    void hideProgress();

    frmMain& w_;
    PaperPacker* packer_;
    QStringList unreadable_; // entries of the last staging that could not be read
    bool packing_ = false;
    int depth_ = 0; // nested runs: the clock may call while a send is waited for
};

} // namespace lumora
