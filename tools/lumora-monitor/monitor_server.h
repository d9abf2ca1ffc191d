#pragma once

#include "room_state.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QTcpServer;
class QTcpSocket;

namespace lumora::monitor {

// What one client may hold of the monitor: a room's invigilators, not a
// crowd, and no request that grows without end.
struct Limits {
    qint64 maxHeaderBytes = 16 * 1024; // request line and headers: 431 and close past it
    int maxConnections = 64;           // open at once; more are closed unanswered
    int maxStreams = 16;               // event streams at once; more get 503
    int requestTimeoutMs = 15000;      // for a request's headers, and a quiet connection
};

// Serves the page, its script and style, and the room's data: a snapshot at
// /state and the same snapshot pushed as server-sent events at /events
// whenever the room changes. Nothing else: every other path is not found.
// Every request needs the token: in the address (?token=, which sets a
// cookie and leads on to the page without it), the cookie, or an
// Authorization: Bearer header; without it the answer is 401.
class MonitorServer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    MonitorServer(const RoomState& state, Clock clock, QByteArray token, QObject* parent = nullptr);
    ~MonitorServer() override;

    void setLimits(const Limits& limits) { limits_ = limits; }
    // Serves HTTPS with this certificate and key; before listen().
    void setTls(const QSslConfiguration& tls) { tls_ = tls; }

    // The port listened on, 0 when it cannot listen.
    quint16 listen(const QHostAddress& address, quint16 port);

    // The room changed: the clients get the new snapshot soon after, several
    // changes close together as one.
    void roomChanged();

    int clientCount() const;

    // How often the rows that depend on the time are looked at (5 s).
    void setClockInterval(int ms) { clockTimer_.setInterval(ms); }

    // The name of the cookie that carries the token (one per port, so that
    // two monitors on one machine keep their own).
    QByteArray cookieName() const;

private:
    enum class Access { Allowed, WrongHost, NoToken };
    Access access(const QHttpServerRequest& request) const;
    void openStream(QTcpSocket* socket);
    // Sends the snapshot when it differs from the last one sent.
    void push();

    const RoomState& state_;
    Clock clock_;
    QByteArray token_;
    Limits limits_;
    std::optional<QSslConfiguration> tls_;
    quint16 port_ = 0;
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
