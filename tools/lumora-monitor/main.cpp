/*
 * Parses the command line, checks every room folder, the paper description and the TLS files, then
 * wires one RoomState to a MonitorServer, a PaperReader and one FolderWatch per room before
 * listening and printing the address with its token. Folder watches report changes to the server's
 * roomChanged and hand received papers to the reader, which reports back to the server once it has
 * read them. With --url nothing is served: the address saved by a running monitor is printed again
 * with the token. Exit status 2 means the arguments were wrong, 1 that something named in them
 * could not be used.
 */
#include "access.h"
#include "folder_watch.h"
#include "lumora-collect/inventory.h"
#include "lumora-paper/paper_error.h"
#include "monitor_server.h"
#include "paper_reader.h"
#include "platform/settings.h"
#include "room_state.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char* const Usage =
    "usage: lumora-monitor SERVER_DIR PAPER.json [--listen ADDR:PORT] [--state DIR]\n"
    "                      [--tls-cert FILE --tls-key FILE]\n"
    "       lumora-monitor --server [NAME=]DIR [--server ...] PAPER.json [OPTIONS]\n"
    "       lumora-monitor --url [--state DIR]\n"
    "\n"
    "Serves the invigilators' live view of the exam room on ADDR:PORT (default\n"
    "127.0.0.1:8470; port 0 picks a free one): one row per student of the roster\n"
    "of PAPER.json (the description the paper was built from) with the login,\n"
    "the last paper received and the alarms, from what the exam server receives\n"
    "in SERVER_DIR (one folder per teaching class). It only reads SERVER_DIR.\n"
    "\n"
    "--server [NAME=]DIR adds one more room's server folder (repeatable); a bare\n"
    "DIR is named after its folder. One page shows every room, each row with\n"
    "its room; two rooms cannot share a name.\n"
    "\n"
    "The view opens only with the secret token in the address it prints; the\n"
    "browser then keeps it in a cookie. The token is kept in DIR/token (mode\n"
    "0600; default $STATE_DIRECTORY, else $XDG_STATE_HOME/lumora-monitor), so a\n"
    "restart keeps the address; remove the file for a new one. --url prints the\n"
    "address of the running monitor again. --tls-cert and --tls-key (PEM) serve\n"
    "HTTPS. Exit status: 1 a folder, description, address or certificate that\n"
    "cannot be used, 2 usage.\n";

// Splits at the last colon so an IPv6 host keeps its own colons: "[::1]:8470" gives host "::1" and
// port 8470. A leading colon (no host) fails, and port 0 passes through so the server can pick a
// free port.
bool parseListen(const QString& text, QHostAddress* address, quint16* port) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535 || !address->setAddress(host))
        return false;
    *port = quint16(p);
    return true;
}

// Takes `--name VALUE` or `--name=VALUE` out of `args`; false when the
// option has no value.
bool takeOption(QStringList& args, const QString& name, QString* value) {
    // Only the first occurrence is taken; takeRepeated calls again for the rest. When the option
    // is absent the result is still true and `value` is left untouched, which callers read as "not
    // given".
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size())
                return false;
            *value = args[i + 1];
            args.remove(i, 2);
            return true;
        }
        // Both forms are removed from `args`, so once every option is taken only positional
        // arguments remain.
        if (args[i].startsWith(name + u'=')) {
            *value = args[i].mid(name.size() + 1);
            args.remove(i);
            return true;
        }
    }
    return true;
}

// Every `--name VALUE` or `--name=VALUE`, in order.
bool takeRepeated(QStringList& args, const QString& name, QStringList* values) {
    for (;;) {
        QString value;
        if (!takeOption(args, name, &value))
            return false;
        // A null value means takeOption found no further occurrence, which is why `value` is a
        // fresh QString on each round.
        if (value.isNull())
            return true;
        *values << value;
    }
}

QByteArray readAll(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return {};
    }
    return f.readAll();
}

// The first read failure is kept in `error` and wins over the more general messages below, which
// only fill an `error` that is still empty.
bool loadTls(const QString& certFile, const QString& keyFile, QSslConfiguration* tls,
             QString* error) {
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readAll(certFile, error), QSsl::Pem);
    if (chain.isEmpty()) {
        if (error->isEmpty())
            *error = QStringLiteral("%1: no PEM certificate").arg(certFile);
        return false;
    }
    const QByteArray keyPem = readAll(keyFile, error);
    QSslKey key;
    // The key file is tried as RSA first and then as EC; the first that parses is kept.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec})
        if (key.isNull())
            key = QSslKey(keyPem, algorithm, QSsl::Pem);
    if (key.isNull()) {
        if (error->isEmpty())
            *error = QStringLiteral("%1: no PEM private key (RSA or EC, unencrypted)").arg(keyFile);
        return false;
    }
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setLocalCertificateChain(chain);
    tls->setPrivateKey(key);
    // Clients are not asked for certificates; the token checked by the server is what admits them.
    tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program name is dropped; the option takers below remove what they recognise.
    QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    QString listen = QStringLiteral("127.0.0.1:8470");
    QString stateDir = lumora::monitor::defaultStateDir();
    QString certFile, keyFile;
    QStringList servers;
    // The && chain stops at the first option given without a value, leaving `options` false and
    // the later options untaken; usage is printed in that case.
    const bool options = takeRepeated(args, QStringLiteral("--server"), &servers) &&
                         takeOption(args, QStringLiteral("--listen"), &listen) &&
                         takeOption(args, QStringLiteral("--state"), &stateDir) &&
                         takeOption(args, QStringLiteral("--tls-cert"), &certFile) &&
                         takeOption(args, QStringLiteral("--tls-key"), &keyFile);
    const bool urlOnly = args.removeAll(QStringLiteral("--url")) > 0;
    QHostAddress address;
    quint16 port = 0;
    // SERVER_DIR may be left out when --server names the rooms.
    const qsizetype positional = servers.isEmpty() || args.size() == 2 ? 2 : 1;
    // With --url no positional and no --server may be given. Giving only one of --tls-cert and
    // --tls-key is a usage error as well.
    if (!options || (!urlOnly && args.size() != positional) ||
        (urlOnly && !(args.isEmpty() && servers.isEmpty())) ||
        !parseListen(listen, &address, &port) || certFile.isEmpty() != keyFile.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }

    QString error;
    const QByteArray token = lumora::monitor::loadOrCreateToken(stateDir, &error);
    // An empty token means the state folder could not supply one; `error` then says why.
    if (token.isEmpty()) {
        std::fprintf(stderr, "lumora-monitor: %s\n", qPrintable(error));
        return 1;
    }
    if (urlOnly) {
        const QString base = lumora::monitor::readAddress(stateDir);
        if (base.isEmpty()) {
            std::fprintf(stderr, "lumora-monitor: %s: no address yet; start the monitor first\n",
                         qPrintable(stateDir));
            return 1;
        }
        std::printf("%s?token=%s\n", qPrintable(base), token.constData());
        return 0;
    }

    if (args.size() == 2)
        servers.prepend(args.takeFirst());
    const QString descriptionPath = args[0];
    QList<lumora::collect::Room> rooms;
    for (const QString& s : servers) {
        const lumora::collect::Room room = lumora::collect::parseRoom(s);
        if (!QFileInfo(room.dir).isDir()) {
            std::fprintf(stderr, "lumora-monitor: %s: no such server folder\n",
                         qPrintable(room.dir));
            return 1;
        }
        // Rows and notices are told apart by their room's name.
        for (const lumora::collect::Room& other : rooms)
            if (other.name == room.name) {
                std::fprintf(stderr,
                             "lumora-monitor: %s and %s are both named %s; give --server "
                             "NAME=DIR\n",
                             qPrintable(other.dir), qPrintable(room.dir), qPrintable(room.name));
                return 1;
            }
        rooms << room;
    }
    QSslConfiguration tls;
    // The certificate and key are checked before the description is read and before anything
    // listens, so a bad file ends the program with status 1 at once.
    if (!certFile.isEmpty() && !loadTls(certFile, keyFile, &tls, &error)) {
        std::fprintf(stderr, "lumora-monitor: %s\n", qPrintable(error));
        return 1;
    }

    lumora::monitor::Exam exam;
    try {
        // readExam reports an unusable description by throwing PaperError, which becomes status 1
        // here.
        exam = lumora::monitor::readExam(descriptionPath);
    } catch (const lumora::paper::PaperError& e) {
        std::fprintf(stderr, "lumora-monitor: %s: %s\n", qPrintable(descriptionPath), e.what());
        return 1;
    }
    lumora::monitor::RoomState room(std::move(exam));
    lumora::monitor::MonitorServer server(
        room, [] { return QDateTime::currentDateTime(); }, token);
    if (!certFile.isEmpty())
        server.setTls(tls);
    lumora::monitor::PaperReader papers(lumora::settings::databaseKey(), room);
    QObject::connect(&papers, &lumora::monitor::PaperReader::changed, &server,
                     &lumora::monitor::MonitorServer::roomChanged);
    // The watches live in this vector until app.exec() returns. Each one is connected before
    // start(), so whatever it signals while taking in the files already present reaches the server
    // and the reader.
    std::vector<std::unique_ptr<lumora::monitor::FolderWatch>> watches;
    for (const lumora::collect::Room& r : rooms) {
        auto watch = std::make_unique<lumora::monitor::FolderWatch>(r.dir, r.name, room);
        QObject::connect(watch.get(), &lumora::monitor::FolderWatch::changed, &server,
                         &lumora::monitor::MonitorServer::roomChanged);
        QObject::connect(watch.get(), &lumora::monitor::FolderWatch::paperArrived, &papers,
                         &lumora::monitor::PaperReader::read);
        // A folder that cannot be watched ends the program, even when earlier rooms have already
        // started.
        if (!watch->start(&error)) {
            std::fprintf(stderr, "lumora-monitor: cannot watch %s\n", qPrintable(error));
            return 1;
        }
        watches.push_back(std::move(watch));
    }
    // `bound` is the port actually used, which differs from `port` when 0 asked for a free one.
    const quint16 bound = server.listen(address, port);
    if (bound == 0) {
        std::fprintf(stderr, "lumora-monitor: cannot listen on %s\n", qPrintable(listen));
        return 1;
    }
    // Listening on every address: the machine's name is what others reach it by.
    const QString host = address == QHostAddress::Any || address == QHostAddress::AnyIPv6 ||
                                 address == QHostAddress::AnyIPv4
                             ? QHostInfo::localHostName()
                         : address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    const QString base =
        QStringLiteral("%1://%2:%3/")
            .arg(certFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), host)
            .arg(bound);
    // Failing to save the address only warns: the monitor still serves, but --url, which reads the
    // saved address, cannot print it.
    if (!lumora::monitor::writeAddress(stateDir, base, &error))
        std::fprintf(stderr, "lumora-monitor: %s\n", qPrintable(error));
    std::printf("lumora-monitor: %s?token=%s\n", qPrintable(base), token.constData());
    // Flushed so that a pipe or log reading stdout gets the address before the event loop starts.
    std::fflush(stdout);
    return app.exec();
}
