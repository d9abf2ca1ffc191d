#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace lumora {

// What the student and the office compare when a paper's hand-in is
// disputed: the SHA-256 of the archive the server confirmed, its size and
// the time. The client keeps one line per confirmed upload in the paper
// folder; the collector computes the same code from the server's copy.
struct UploadReceipt {
    QDateTime time;
    QByteArray sha256; // lower-case hex
    qint64 size = 0;
    bool submission = false; // the archive of 交卷

    QString code() const;
};

// "1a2b-3c4d": the first 8 hex digits of a SHA-256 given in hex, lower
// case, grouped 4-4; empty when there are fewer.
QString receiptCode(const QByteArray& sha256Hex);

// SHA-256 of everything in the file open on `fd` (read by offset, the file
// position is left alone), lower-case hex; empty when it cannot be read
// (errno says why when a read failed).
QByteArray fileSha256Hex(int fd);
// The same for a path; throws RunTimeError (the errno numbers).
QByteArray fileSha256Hex(const QString& path);

// The receipt log of a paper folder. Plain text, one line per receipt:
// "2026-06-30 10:15:00 1a2b-3c4d 1234567 <sha256> upload|submission".
// It travels in later archives; the collector reads only the database and
// the result files the paper names, so it is never taken for an answer.
QString receiptLogPath(const QString& paperFolder);

// Appends one line and syncs it to disk (and the folder when the log is
// new); a torn last line from a power cut is closed off first. Throws
// RunTimeError (the errno numbers).
void appendReceipt(const QString& paperFolder, const UploadReceipt& receipt);

// The last whole line of the log; nullopt when there is none (no log, or
// nothing readable in it).
std::optional<UploadReceipt> lastReceipt(const QString& paperFolder);

} // namespace lumora
