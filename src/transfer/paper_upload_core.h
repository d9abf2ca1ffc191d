#pragma once

#include "platform/run_time_error.h"
#include "transfer/ftp_channel.h"
#include "transfer/server_transfer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace lumora {

class Clock;
class Database;
class FtpChannel;
class PaperPacker;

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

    // Removes what an upload cut off by a crash left in `root`: every folder
    // that holds nothing but its own copy and archive (root/id/id,
    // root/id/id.exe and its partial file). Anything else there is kept.
    static void removeLeftStaging(const QString& root);
};

// One upload of one paper.
struct UploadRequest {
    QString paperFolder;          // the dbf folder
    QString databaseFile;         // the exam database in it, copied between two updates
    Database* database = nullptr; // its open connection, held while it is copied; may be null
    PaperArchive paper;
    QString serverIp; // blank: pack and check only
    TransferParty party;
    // The submission's archive: its copy of the database is marked submitted
    // (结束否 "T"), so the server's last paper says it was handed in; the
    // paper itself is marked only once the server has it.
    bool submission = false;
    // The time written into the upload receipt; null: the system's.
    const Clock* clock = nullptr;
};

// How it ended. At most one of packError, sendError; with neither, the
// archive is packed and checked, and `sent` says whether a send ran to its
// end, `confirmed` whether it completed (the server holds the archive under
// its final name).
struct UploadOutcome {
    std::optional<RunTimeError> packError; // nothing sent; staging removed
    std::optional<RunTimeError> sendError; // refused before it started (35754, 35764)
    bool sent = false;
    bool confirmed = false;
    int responseCode = 0; // the channel's, after a failed send
    QString responseInfo;
    QString failedCommand;
    QStringList unreadable; // entries passed over, relative to the paper folder
    SendOperation send;     // what was sent, when a send started
    qint64 archiveSize = 0;
    QByteArray sha256; // of the archive sent (lower-case hex); empty when none was
    // A confirmed upload stays confirmed when its receipt line cannot be
    // written; this says why it was not.
    std::optional<RunTimeError> receiptError;
};

// The upload without windows: stage a fresh copy of the paper folder, pack
// it with the built-in packer, check that the archive is a zip holding the
// paper's database, send it as NAME.part, have its size verified and rename
// it over NAME (the channel does the last three), append the upload receipt
// (see upload_receipt.h) to the paper folder once the server confirmed it,
// report. Asynchronous: the copy, the packing, the archive's SHA-256 and the
// send run on worker threads; progress and the end
// arrive as signals on this object's thread. The main window, the clock and
// submission drive it through the window's upload routine; a program without
// windows drives it directly.
class PaperUploadCore : public QObject {
    Q_OBJECT
public:
    explicit PaperUploadCore(FtpChannel& channel, QObject* parent = nullptr);
    ~PaperUploadCore() override;

    // False, doing nothing, while an upload runs.
    bool start(const UploadRequest& request);
    bool busy() const;
    // From the start until the archive is checked.
    bool packing() const;
    const UploadOutcome& outcome() const;

Q_SIGNALS:
    // Percent of the file data packed; -1: busy without a measure (sending).
    void progress(int percent);
    void finished();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lumora
