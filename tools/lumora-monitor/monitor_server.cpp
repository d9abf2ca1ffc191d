#include "monitor_server.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QTcpSocket>

namespace lumora::monitor {
namespace {

// The page runs only its own script and style and talks only to this server;
// nothing of it may be framed, cached or sniffed as another type.
const QByteArray Policy = "default-src 'none'; script-src 'self'; style-src 'self'; "
                          "connect-src 'self'; img-src 'self'; base-uri 'none'; "
                          "form-action 'none'; frame-ancestors 'none'";

QList<std::pair<QByteArray, QByteArray>> safetyHeaders() {
    return {{"Content-Security-Policy", Policy},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"}};
}

// About a hundred snapshots of a large room.
constexpr qint64 MaxQueued = 8 << 20;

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
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0)
        return true;
    return !QHostAddress(host).isNull();
}

QHttpServerResponse refused() {
    QHttpServerResponse r(QHttpServerResponse::StatusCode::Forbidden);
    r.addHeaders(safetyHeaders());
    return r;
}

QByteArray sseEvent(const QByteArray& json) {
    return "data: " + json + "\n\n";
}

} // namespace

MonitorServer::MonitorServer(const RoomState& state, Clock clock, QObject* parent)
    : QObject(parent), state_(state), clock_(std::move(clock)),
      http_(std::make_unique<QHttpServer>()) {
    using Method = QHttpServerRequest::Method;
    const QByteArray page = resource("monitor.html");
    const QByteArray script = resource("monitor.js");
    const QByteArray style = resource("monitor.css");
    const auto serve = [](const QByteArray& mime, const QByteArray& body) {
        return [mime, body](const QHttpServerRequest& request) {
            return hostAllowed(request) ? answer(mime, body) : refused();
        };
    };
    http_->route(QStringLiteral("/"), Method::Get, serve("text/html; charset=utf-8", page));
    http_->route(QStringLiteral("/monitor.js"), Method::Get,
                 serve("text/javascript; charset=utf-8", script));
    http_->route(QStringLiteral("/monitor.css"), Method::Get,
                 serve("text/css; charset=utf-8", style));
    http_->route(QStringLiteral("/state"), Method::Get, [this](const QHttpServerRequest& request) {
        if (!hostAllowed(request))
            return refused();
        return answer("application/json",
                      QJsonDocument(state_.snapshot(clock_())).toJson(QJsonDocument::Compact));
    });
    http_->route(QStringLiteral("/events"), Method::Get,
                 [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                     if (!hostAllowed(request)) {
                         refused().write(std::move(responder));
                         return;
                     }
                     responder.writeStatusLine();
                     responder.writeHeader("Content-Type", "text/event-stream; charset=utf-8");
                     for (const auto& [name, value] : safetyHeaders())
                         responder.writeHeader(name, value);
                     // No length: the stream lasts as long as the connection.
                     responder.writeBody("");
                     openStream(responder.socket());
                 });

    pushTimer_.setSingleShot(true);
    pushTimer_.setInterval(20);
    connect(&pushTimer_, &QTimer::timeout, this, &MonitorServer::push);
    clockTimer_.setInterval(5000);
    connect(&clockTimer_, &QTimer::timeout, this, &MonitorServer::push);
    clockTimer_.start();
    // A comment now and then finds the clients that went away.
    keepAlive_.setInterval(15000);
    connect(&keepAlive_, &QTimer::timeout, this, [this] {
        for (const auto& s : std::as_const(streams_))
            if (s)
                s->write(": alive\n\n");
    });
    keepAlive_.start();
}

MonitorServer::~MonitorServer() = default;

quint16 MonitorServer::listen(const QHostAddress& address, quint16 port) {
    return http_->listen(address, port);
}

int MonitorServer::clientCount() const {
    int n = 0;
    for (const auto& s : streams_)
        n += s && s->state() == QAbstractSocket::ConnectedState;
    return n;
}

void MonitorServer::openStream(QTcpSocket* socket) {
    if (!socket)
        return;
    streams_.removeAll(nullptr);
    streams_ << QPointer<QTcpSocket>(socket);
    // The browser reconnects after two seconds if the stream breaks.
    socket->write(
        "retry: 2000\n" +
        sseEvent(QJsonDocument(state_.snapshot(clock_())).toJson(QJsonDocument::Compact)));
}

void MonitorServer::roomChanged() {
    if (!pushTimer_.isActive())
        pushTimer_.start();
}

void MonitorServer::push() {
    const QDateTime now = clock_();
    QJsonObject snapshot = state_.snapshot(now);
    snapshot.remove(QStringLiteral("now"));
    QByteArray data = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
    // Files that change nothing shown (a send starting) are not pushed.
    if (data == last_)
        return;
    last_ = data;
    snapshot.insert(QStringLiteral("now"), now.toMSecsSinceEpoch());
    data = sseEvent(QJsonDocument(snapshot).toJson(QJsonDocument::Compact));
    streams_.removeAll(nullptr);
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
