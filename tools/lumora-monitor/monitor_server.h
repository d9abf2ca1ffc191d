#pragma once

#include "room_state.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QHttpServer;
class QTcpSocket;

namespace lumora::monitor {

// Serves the page, its script and style, and the room's data: a snapshot at
// /state and the same snapshot pushed as server-sent events at /events
// whenever the room changes. Nothing else: every other path is not found.
class MonitorServer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    MonitorServer(const RoomState& state, Clock clock, QObject* parent = nullptr);
    ~MonitorServer() override;

    // The port listened on, 0 when it cannot listen.
    quint16 listen(const QHostAddress& address, quint16 port);

    // The room changed: the clients get the new snapshot soon after, several
    // changes close together as one.
    void roomChanged();

    int clientCount() const;

    // How often the rows that depend on the time are looked at (5 s).
    void setClockInterval(int ms) { clockTimer_.setInterval(ms); }

private:
    void openStream(QTcpSocket* socket);
    // Sends the snapshot when it differs from the last one sent.
    void push();

    const RoomState& state_;
    Clock clock_;
    std::unique_ptr<QHttpServer> http_;
    QList<QPointer<QTcpSocket>> streams_;
    QTimer pushTimer_;
    // Rows that depend on the time (absence, the silence alarm) change
    // without a file; a timer looks at them now and then.
    QTimer clockTimer_;
    QTimer keepAlive_;
    QByteArray last_; // the snapshot last pushed, without its time
};

} // namespace lumora::monitor
