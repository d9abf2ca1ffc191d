/*
 * Serves the invigilators' page and the room's snapshots over HTTP or HTTPS through a QHttpServer
 * fed by GuardedServer, which caps open connections and header sizes before the HTTP parser sees
 * any bytes. Every route first runs access(), which answers 403 to hosts that do not name this
 * machine and 401 to requests without the token. /events keeps its socket in streams_;
 * roomChanged() arms a 20 ms single-shot timer, and push() sends the snapshot to every stream only
 * when it differs from the last one sent, its timestamp aside. A 5 s clock timer also calls
 * push(), and a 15 s keep-alive writes SSE comments to the open streams.
 */
#include "monitor_server.h"

#include "access.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace lumora::monitor {
namespace {

// The page runs only its own script and style and talks only to this server;
// nothing of it may be framed, cached or sniffed as another type.
const QByteArray Policy = "default-src 'none'; script-src 'self'; style-src 'self'; "
                          "connect-src 'self'; img-src 'self'; base-uri 'none'; "
                          "form-action 'none'; frame-ancestors 'none'";

// Added to every response, including the 401, 403 and 503 answers and the event stream's headers.
QList<std::pair<QByteArray, QByteArray>> safetyHeaders() {
    return {{"Content-Security-Policy", Policy},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"}};
}

// About a hundred snapshots of a large room.
constexpr qint64 MaxQueued = 8 << 20;

// Reads a file compiled into the Qt resources under :/lumora-monitor/; a missing one gives an
// empty body rather than an error.
QByteArray resource(const char* name) {
    QFile f(QStringLiteral(":/lumora-monitor/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QHttpServerResponse answer(const QByteArray& mime, const QByteArray& body) {
    QHttpServerResponse r(mime, body);
    r.addHeaders(safetyHeaders());
    return r;
}

// A page of another site whose name was pointed at this address (DNS
// rebinding) sends that name as Host: the roster goes only to requests that
// name this server by address, as localhost or by the machine's name.
bool hostAllowed(const QHttpServerRequest& request) {
    // With several Host headers the last one counts. The port is cut off: "[::1]:8470" gives "::1"
    // and "exam-pc:8470" gives "exam-pc"; an opening bracket without its closing one is refused.
    QString host;
    for (const auto& [name, value] : request.headers())
        if (name.compare("host", Qt::CaseInsensitive) == 0)
            host = QString::fromLatin1(value.trimmed());
    if (host.startsWith(u'[')) {
        const qsizetype end = host.indexOf(u']');
        if (end < 0)
            return false;
        host = host.mid(1, end - 1);
    } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
        host.truncate(colon);
    }
    // A request with no Host header leaves `host` empty and is refused.
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0)
        return true;
    // Any literal IPv4 or IPv6 address passes, so the view can be opened from another machine by
    // address; any DNS name other than localhost or the machine's own name is refused.
    return !QHostAddress(host).isNull();
}

QHttpServerResponse refused() {
    QHttpServerResponse r(QHttpServerResponse::StatusCode::Forbidden);
    r.addHeaders(safetyHeaders());
    return r;
}

// A plain-text 401 with a Bearer challenge, sent for a missing or wrong token.
QHttpServerResponse unauthorized() {
    QHttpServerResponse r(
        "text/plain; charset=utf-8",
        QStringLiteral("需要监视器打印的完整地址（含 token）。在监视器所在的机器上"
                       "运行 lumora-monitor --url 可再次查看。\n")
            .toUtf8(),
        QHttpServerResponse::StatusCode::Unauthorized);
    r.addHeaders(safetyHeaders());
    r.addHeader("WWW-Authenticate", "Bearer realm=\"lumora-monitor\"");
    return r;
}

QHttpServerResponse busy() {
    QHttpServerResponse r(QHttpServerResponse::StatusCode::ServiceUnavailable);
    r.addHeaders(safetyHeaders());
    return r;
}

// The first matching header wins; names are compared case-insensitively.
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

// Looks through every Cookie header and each "name=value" pair in it; the first pair with this
// name wins. Example: "a=1; lumora-monitor-8470=xyz" gives "xyz" for the name lumora-monitor-8470.
QByteArray cookieValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& pair : value.split(';')) {
            const QByteArray p = pair.trimmed();
            if (p.startsWith(name + '='))
                return p.mid(name.size() + 1);
        }
    }
    return {};
}

// Marks a socket that carries an event stream: it is meant to stay open.
constexpr char StreamProperty[] = "lumora-monitor-stream";

// Accepts connections up to a number, and watches each request's headers as
// they arrive, before the HTTP parser buffers them: past the limit the
// client gets 431 and the connection is closed; a request that does not
// complete in time, or a connection left quiet, is closed too.
class GuardedServer : public QTcpServer {
public:
    GuardedServer(const Limits& limits, std::optional<QSslConfiguration> tls, QObject* parent)
        : QTcpServer(parent), limits_(limits), tls_(std::move(tls)) {}

protected:
    // Over the limit the raw descriptor is closed before any socket object exists, so the client
    // sees the connection drop with no answer. open_ counts sockets until they are destroyed,
    // which follows their disconnect through deleteLater.
    void incomingConnection(qintptr handle) override {
        if (open_ >= limits_.maxConnections) {
            ::close(int(handle));
            return;
        }
        QTcpSocket* socket = tls_ ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        ++open_;
        connect(socket, &QObject::destroyed, this, [this] { --open_; });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        watch(socket);
        // With TLS the socket reaches the HTTP server only once the handshake has finished; a
        // handshake that never finishes is aborted by the request timer set up in watch().
        if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
            ssl->setSslConfiguration(*tls_);
            connect(ssl, &QSslSocket::encrypted, this, [this, ssl] { addPendingConnection(ssl); });
            ssl->startServerEncryption();
        } else {
            addPendingConnection(socket);
        }
    }

private:
    struct Watch {
        qint64 headerBytes = 0;
        int matched = 0; // of "\r\n\r\n"
        bool refused = false;
    };

    // Each socket gets its own Watch state and a single-shot timer owned by the socket, so both go
    // with it. The timer restarts at the end of each request's headers, so a connection is aborted
    // when headers stop arriving or when it stays quiet that long after its last request, unless
    // it has become an event stream.
    void watch(QTcpSocket* socket) {
        auto watch = std::make_shared<Watch>();
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        timer->setInterval(limits_.requestTimeoutMs);
        connect(timer, &QTimer::timeout, socket, [socket] {
            if (!socket->property(StreamProperty).toBool())
                socket->abort();
        });
        timer->start();
        // Connected before the HTTP server's own handler, so it sees the bytes first.
        connect(socket, &QIODevice::readyRead, socket, [this, socket, watch, timer] {
            if (watch->refused) {
                socket->readAll();
                return;
            }
            // peek leaves the bytes in the socket for the HTTP parser. headerBytes counts every
            // byte since the last blank line, across readyRead calls.
            const QByteArray data = socket->peek(socket->bytesAvailable());
            static const char End[] = "\r\n\r\n";
            for (const char c : data) {
                // A small matcher for CRLF CRLF: a matching byte advances, any other byte resets
                // the count to 1 if it is '\r' (a fresh start) and to 0 otherwise. Example:
                // "\r\n\r\r\n\r\n" reaches 3, drops to 1 on the second '\r', then reaches 4.
                watch->matched = c == End[watch->matched] ? watch->matched + 1 : (c == '\r');
                if (watch->matched == 4) {
                    watch->matched = 0;
                    watch->headerBytes = 0;
                    timer->start();
                } else if (++watch->headerBytes > limits_.maxHeaderBytes) {
                    watch->refused = true;
                    socket->readAll(); // none of it reaches the parser
                    socket->write("HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                  "Connection: close\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                    return;
                }
            }
        });
    }

    Limits limits_;
    std::optional<QSslConfiguration> tls_;
    int open_ = 0;
};

QByteArray sseEvent(const QByteArray& json) {
    return "data: " + json + "\n\n";
}

} // namespace

MonitorServer::MonitorServer(const RoomState& state, Clock clock, QByteArray token, QObject* parent)
    : QObject(parent), state_(state), clock_(std::move(clock)), token_(std::move(token)),
      http_(std::make_unique<QHttpServer>()) {
    using Method = QHttpServerRequest::Method;
    // The three files are read once here and served from memory afterwards.
    const QByteArray page = resource("monitor.html");
    const QByteArray script = resource("monitor.js");
    const QByteArray style = resource("monitor.css");
    // Builds one handler per file that checks access and answers with the captured type and body.
    const auto serve = [this](const QByteArray& mime, const QByteArray& body) {
        return [this, mime, body](const QHttpServerRequest& request) {
            switch (access(request)) {
            case Access::WrongHost:
                return refused();
            case Access::NoToken:
                return unauthorized();
            case Access::Allowed:
                break;
            }
            return answer(mime, body);
        };
    };
    http_->route(QStringLiteral("/"), Method::Get, [this, page](const QHttpServerRequest& request) {
        const Access a = access(request);
        if (a == Access::WrongHost)
            return refused();
        if (a == Access::NoToken)
            return unauthorized();
        // The token leaves the address (history, a screen shared) for a cookie.
        if (request.query().hasQueryItem(QStringLiteral("token"))) {
            // The 303 sends the browser on to "/" with a GET and no token in the address; the
            // cookie lasts one day (86400 s), cannot be read by scripts and is not sent along from
            // other sites. tls_ is read when the request comes, so setTls() after construction
            // still adds Secure.
            QHttpServerResponse r(QHttpServerResponse::StatusCode::SeeOther);
            r.addHeaders(safetyHeaders());
            r.addHeader("Location", "/");
            r.addHeader("Set-Cookie", cookieName() + '=' + token_ +
                                          "; Path=/; Max-Age=86400; HttpOnly; SameSite=Strict" +
                                          (tls_ ? "; Secure" : ""));
            return r;
        }
        return answer("text/html; charset=utf-8", page);
    });
    http_->route(QStringLiteral("/monitor.js"), Method::Get,
                 serve("text/javascript; charset=utf-8", script));
    http_->route(QStringLiteral("/monitor.css"), Method::Get,
                 serve("text/css; charset=utf-8", style));
    // Answers one compact JSON snapshot stamped with the current clock.
    http_->route(QStringLiteral("/state"), Method::Get, [this](const QHttpServerRequest& request) {
        if (const Access a = access(request); a != Access::Allowed)
            return a == Access::WrongHost ? refused() : unauthorized();
        return answer("application/json",
                      QJsonDocument(state_.snapshot(clock_())).toJson(QJsonDocument::Compact));
    });
    http_->route(
        QStringLiteral("/events"), Method::Get,
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            if (const Access a = access(request); a != Access::Allowed) {
                (a == Access::WrongHost ? refused() : unauthorized()).write(std::move(responder));
                return;
            }
            // Only streams still connected count, so a stream that closed frees its place at once.
            if (clientCount() >= limits_.maxStreams) {
                busy().write(std::move(responder));
                return;
            }
            // The status line and headers are written by hand and the socket is kept, instead of
            // sending one whole response, so the connection stays open for push().
            responder.writeStatusLine();
            responder.writeHeader("Content-Type", "text/event-stream; charset=utf-8");
            for (const auto& [name, value] : safetyHeaders())
                responder.writeHeader(name, value);
            // No length: the stream lasts as long as the connection.
            responder.writeBody("");
            openStream(responder.socket());
        });

    // Single-shot and only started when idle, so every roomChanged() within 20 ms of the first one
    // leads to a single push.
    pushTimer_.setSingleShot(true);
    pushTimer_.setInterval(20);
    connect(&pushTimer_, &QTimer::timeout, this, &MonitorServer::push);
    // The clock timer calls push() every 5 s; push() sends only when the snapshot changed.
    clockTimer_.setInterval(5000);
    connect(&clockTimer_, &QTimer::timeout, this, &MonitorServer::push);
    clockTimer_.start();
    // A comment now and then finds the clients that went away.
    keepAlive_.setInterval(15000);
    // Writes an SSE comment line, which browsers ignore; entries whose socket has been deleted are
    // null and skipped.
    connect(&keepAlive_, &QTimer::timeout, this, [this] {
        for (const auto& s : std::as_const(streams_))
            if (s)
                s->write(": alive\n\n");
    });
    keepAlive_.start();
}

MonitorServer::~MonitorServer() = default;

quint16 MonitorServer::listen(const QHostAddress& address, quint16 port) {
    // The guard keeps the values limits_ and tls_ have at this call, so setLimits() and setTls()
    // meant for it must come first. It is owned by the QHttpServer and lives as long as that does.
    auto* server = new GuardedServer(limits_, tls_, http_.get());
    server->setMaxPendingConnections(limits_.maxConnections);
    if (!server->listen(address, port)) {
        delete server;
        return 0;
    }
    http_->bind(server);
    // port_ holds the real port when 0 was asked for; it also names the cookie.
    port_ = server->serverPort();
    return port_;
}

QByteArray MonitorServer::cookieName() const {
    // Example: port 8470 gives "lumora-monitor-8470"; before listen() the name ends in "-0".
    return "lumora-monitor-" + QByteArray::number(port_);
}

// A token in the query wins over a Bearer header, which wins over the cookie; only the winner is
// compared. A wrong host is refused before any token is looked at.
MonitorServer::Access MonitorServer::access(const QHttpServerRequest& request) const {
    if (!hostAllowed(request))
        return Access::WrongHost;
    QByteArray given = cookieValue(request, cookieName());
    if (const QByteArray auth = headerValue(request, "authorization"); auth.startsWith("Bearer "))
        given = auth.mid(7).trimmed();
    if (request.query().hasQueryItem(QStringLiteral("token")))
        given = request.query().queryItemValue(QStringLiteral("token")).toLatin1();
    return tokenMatches(given, token_) ? Access::Allowed : Access::NoToken;
}

int MonitorServer::clientCount() const {
    int n = 0;
    for (const auto& s : streams_)
        n += s && s->state() == QAbstractSocket::ConnectedState;
    return n;
}

// Marking the socket keeps the request timer from aborting it. The first event is the full
// snapshot with its time, sent to this client only and not stored in last_.
void MonitorServer::openStream(QTcpSocket* socket) {
    if (!socket)
        return;
    streams_.removeAll(nullptr);
    streams_ << QPointer<QTcpSocket>(socket);
    socket->setProperty(StreamProperty, true);
    // The browser reconnects after two seconds if the stream breaks.
    socket->write(
        "retry: 2000\n" +
        sseEvent(QJsonDocument(state_.snapshot(clock_())).toJson(QJsonDocument::Compact)));
}

void MonitorServer::roomChanged() {
    if (!pushTimer_.isActive())
        pushTimer_.start();
}

// The time is taken out before comparing so that a clock tick alone pushes nothing; the 5 s timer
// thus sends only when time-dependent rows such as absence or the silence alarm actually change.
void MonitorServer::push() {
    const QDateTime now = clock_();
    QJsonObject snapshot = state_.snapshot(now);
    snapshot.remove(QStringLiteral("now"));
    QByteArray data = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
    // Files that change nothing shown (a send starting) are not pushed.
    if (data == last_)
        return;
    last_ = data;
    // The time goes back in as milliseconds since the epoch for the clients.
    snapshot.insert(QStringLiteral("now"), now.toMSecsSinceEpoch());
    data = sseEvent(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
    streams_.removeAll(nullptr);
    // Sockets that are still closing are skipped; null entries were dropped just above.
    for (const auto& s : std::as_const(streams_)) {
        if (s->state() != QAbstractSocket::ConnectedState)
            continue;
        // A browser that stopped reading would have every snapshot queued.
        if (s->bytesToWrite() > MaxQueued)
            s->abort();
        else
            s->write(data);
    }
}

} // namespace lumora::monitor
