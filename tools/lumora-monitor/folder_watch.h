#pragma once

#include "room_state.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace lumora::monitor {

// Follows the server folder and its class folders (one level) through the
// kernel's change events (inotify) and keeps a RoomState up to date. Only
// reads: the folders are opened for listing, the notices for reading.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    // `room` names the server folder's files in the state (--server NAME=DIR).
    FolderWatch(QString serverDir, QString room, RoomState& state, QObject* parent = nullptr);
    ~FolderWatch() override;

    // Starts watching and reads what is already there; false with `error`
    // when the server folder cannot be watched.
    bool start(QString* error);

Q_SIGNALS:
    // Something in the room changed (after the state has taken it in).
    void changed();
    // A paper was received or replaced (after the state has taken it in).
    void paperArrived(const lumora::monitor::ServerFile& archive);

private:
    struct Folder {
        QByteArray path;     // as the file system names it
        QString classFolder; // decoded; "" for the server folder itself
    };
    void readEvents();
    void watchFolder(const QByteArray& path, const QString& classFolder);
    void scan(const Folder& folder);
    // A name in a folder was written, renamed into place or went away.
    void updateFile(const Folder& folder, const QByteArray& raw);
    void rescanAll();

    QByteArray serverDir_;
    QString room_;
    RoomState& state_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QHash<int, Folder> folders_; // by watch descriptor
};

} // namespace lumora::monitor
