#include "folder_watch.h"
#include "lumora-paper/paper_error.h"
#include "monitor_server.h"
#include "room_state.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>
#include <cstdio>

namespace {

const char* const Usage =
    "usage: lumora-monitor SERVER_DIR PAPER.json [--listen ADDR:PORT]\n"
    "\n"
    "Serves the invigilators' live view of the exam room on ADDR:PORT (default\n"
    "127.0.0.1:8470; port 0 picks a free one): one row per student of the roster\n"
    "of PAPER.json (the description the paper was built from) with the login,\n"
    "the last paper received and the alarms, from what the exam server receives\n"
    "in SERVER_DIR (one folder per teaching class). It only reads SERVER_DIR.\n"
    "Prints the address it listens on. Exit status: 1 a folder, description or\n"
    "address that cannot be used, 2 usage.\n";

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    QString listen = QStringLiteral("127.0.0.1:8470");
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--listen") && i + 1 < args.size()) {
            listen = args[i + 1];
            args.remove(i, 2);
            break;
        }
        if (args[i].startsWith(QLatin1String("--listen="))) {
            listen = args[i].mid(9);
            args.remove(i);
            break;
        }
    }
    QHostAddress address;
    quint16 port = 0;
    if (args.size() != 2 || !parseListen(listen, &address, &port)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        std::fprintf(stderr, "lumora-monitor: %s: no such server folder\n", qPrintable(args[0]));
        return 1;
    }

    lumora::monitor::Exam exam;
    try {
        exam = lumora::monitor::readExam(args[1]);
    } catch (const lumora::paper::PaperError& e) {
        std::fprintf(stderr, "lumora-monitor: %s: %s\n", qPrintable(args[1]), e.what());
        return 1;
    }
    lumora::monitor::RoomState room(std::move(exam));
    lumora::monitor::MonitorServer server(room, [] { return QDateTime::currentDateTime(); });
    lumora::monitor::FolderWatch watch(args[0], room);
    QObject::connect(&watch, &lumora::monitor::FolderWatch::changed, &server,
                     &lumora::monitor::MonitorServer::roomChanged);
    QString error;
    if (!watch.start(&error)) {
        std::fprintf(stderr, "lumora-monitor: cannot watch %s\n", qPrintable(error));
        return 1;
    }
    const quint16 bound = server.listen(address, port);
    if (bound == 0) {
        std::fprintf(stderr, "lumora-monitor: cannot listen on %s\n", qPrintable(listen));
        return 1;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    std::printf("lumora-monitor: http://%s:%u/\n", qPrintable(host), unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
