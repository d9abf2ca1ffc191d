// Handing in a result file: copied under a temporary name the upload leaves
// out and start-up removes, and only from a regular file.
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "questions/practical/result_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumora;

namespace {

// Names of the files created in, and renamed out of, a watched folder.
struct FolderEvents {
    QStringList created;
    QStringList renamedAway;
};

class FolderWatch {
public:
    explicit FolderWatch(const QString& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(fd_ < 0 ? -1
                         : ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                               IN_CREATE | IN_MOVED_FROM)) {}
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return watch_ >= 0; }
    // The events queued so far: the kernel queues them as they happen.
    FolderEvents events() const {
        FolderEvents seen;
        alignas(inotify_event) char buffer[1 << 14];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString name = QFile::decodeName(e->len ? e->name : "");
                (e->mask & IN_CREATE ? seen.created : seen.renamedAway) << name;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return seen;
    }

private:
    const int fd_;
    const int watch_;
};

} // namespace

class TestResultFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copiedUnderATemporaryName() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source"));
        QFile in(source);
        QVERIFY(in.open(QIODevice::WriteOnly) && in.write("int main(){}\n") == 13);
        in.close();
        const QString data = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        const QString target = data + QStringLiteral("/结果 1.c");

        const FolderWatch watch(data);
        QVERIFY(watch.ok());
        replaceFileAtomically(source, target);
        const FolderEvents seen = watch.events();

        QCOMPARE(seen.created.size(), 1);
        const QString temporary = seen.created.first();
        QVERIFY2(temporary.startsWith(QLatin1Char('.')), qPrintable(temporary));
        QVERIFY2(isTemporaryCopy(QFile::encodeName(temporary)), qPrintable(temporary));
        QCOMPARE(seen.renamedAway, QStringList{temporary});
        QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"结果 1.c"});
        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("int main(){}\n"));
    }

    // A pipe, a device or a folder chosen as the result file is refused at
    // once: a pipe would hold the client until a writer came, a device might
    // never end. A writer stands ready at the pipe, so that a copy that
    // waited for it would finish, and the test with it.
    void onlyRegularFilesCopied_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("device") << "device";
        QTest::newRow("folder") << "folder";
    }
    void onlyRegularFilesCopied() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString source = dir.filePath(QStringLiteral("x.png"));
        const QByteArray path = QFile::encodeName(source);
        std::thread writer;
        if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            writer = std::thread([path] {
                const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t n = ::write(fd, "png", 3);
                    ::close(fd);
                }
            });
        } else if (kind == QLatin1String("device")) {
            source = QStringLiteral("/dev/null");
        } else {
            QVERIFY(QDir().mkpath(source));
        }
        // However the test ends, the writer finds a reader and ends.
        const auto releaseWriter = qScopeGuard([&] {
            if (!writer.joinable())
                return;
            const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            writer.join();
            if (reader >= 0)
                ::close(reader);
        });
        const QString data = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));

        int number = 0;
        QString description;
        try {
            replaceFileAtomically(source, data + QStringLiteral("/结果.png"));
        } catch (const RunTimeError& e) {
            number = e.number();
            description = e.description();
        }
        QCOMPARE(number, RunTimeError::FileAccess);
        QCOMPARE(description, source);
        QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestResultFile)
#include "tst_result_file.moc"
