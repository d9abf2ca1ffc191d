#pragma once

#include "lumora-collect/database_opener.h"
#include "room_state.h"

#include <QObject>
#include <QSet>
#include <QThreadPool>

namespace lumora::monitor {

// Reads each paper the server receives with the collector's reader, off the
// event loop (a paper may be hundreds of MB), and hands what it found to the
// room: handed in or not, and when the paper was first logged in.
class PaperReader : public QObject {
    Q_OBJECT
public:
    PaperReader(QByteArray key, RoomState& state, QObject* parent = nullptr);
    // Waits for the readings under way.
    ~PaperReader() override;

    // Reads `archive` unless it is being read or was read as it is.
    void read(const ServerFile& archive);

Q_SIGNALS:
    // A reading was handed to the room.
    void changed();

private:
    void done(const ServerFile& archive, const PaperFacts& facts);

    collect::DatabaseOpener opener_;
    RoomState& state_;
    QSet<QString> reading_; // keys of the archives under way
    QThreadPool pool_;      // last: stopped first
};

} // namespace lumora::monitor
