#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sys/types.h>

namespace lumora {

// Settings from the system file /etc/lumora/lumora.conf, the user's
// $XDG_CONFIG_HOME/lumora/lumora.conf and the file named by LUMORA_CONFIG.
// A key the system file sets wins: the invigilator sets it, and a student
// must not override it with a file of their own. The user's files only fill
// the keys it leaves unset, LUMORA_CONFIG before the user's file.
namespace settings {

// The system file's path. Tests link a definition of their own that points
// into their sandbox; the program offers no way to move it.
QString systemFile();

// The effective settings of one set of files, read once.
class Layers {
public:
    // `system` counts only when it and its folder belong to `trustedOwner`
    // (root) and neither is writable by group or others; `userFiles` in
    // increasing precedence.
    Layers(const QString& system, const QStringList& userFiles, uid_t trustedOwner = 0);
    // This process's files: systemFile(), the user's file, LUMORA_CONFIG.
    static Layers current();

    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    // The file the key's value comes from; empty when no file sets it.
    QString origin(const QString& key) const;
    // Every key some counted file sets, sorted.
    QStringList keys() const;
    // Why the system file was ignored; empty when it counts or is absent.
    const QString& systemProblem() const { return problem_; }

private:
    struct Layer {
        QString file;
        QHash<QString, QVariant> values;
    };
    QList<Layer> layers_; // highest precedence first
    QString problem_;
};

QVariant value(const QString& key, const QVariant& fallback = QVariant());

// The exam database key; defaults to the paper's database password.
QByteArray databaseKey();
int ftpPort();
int transferTimeoutSeconds();
// How long an exam database held by another connection is waited for
// before the open or statement fails as locked, in milliseconds.
int databaseBusyMilliseconds();
// Encoding of remote folder and file names: GBK, or UTF-8.
QString nameEncoding();
// Upload speed limit of one workstation in bytes per second; 0: none.
qint64 maxSendBytesPerSecond();

// `lumora --settings`: one line per known key and per other key a file
// sets: the key, its effective value (secrets only as "set") and the file it
// comes from, or "default". A system file that is ignored comes first, with
// the reason.
QStringList describe(const Layers& layers);

} // namespace settings

// The folder that stands for drive C: notices, staging, scratch files.
// Created with mode 0700 when missing.
QString rootFolder();

// The folder for per-machine locks: $XDG_RUNTIME_DIR, else /tmp.
QString runtimeFolder();

} // namespace lumora
