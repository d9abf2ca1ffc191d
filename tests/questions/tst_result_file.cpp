// The hidden file a result file is written to while it is copied carries the
// name the upload leaves out and start-up removes.
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "questions/practical/result_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumora;

class TestResultFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyInProgressIsATemporaryCopy() {
        QTemporaryDir dir;
        // The source is a pipe: the copy waits halfway for as long as the
        // test wants, as one cut off by kill -9 would stay.
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("source")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const QString data = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        const QString target = data + QStringLiteral("/结果 1.c");

        bool failed = false;
        std::thread copier([&] {
            try {
                replaceFileAtomically(QFile::decodeName(fifo), target);
            } catch (const RunTimeError&) {
                failed = true;
            }
        });
        int writer = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        // However the test ends, the copy is let finish.
        const auto finish = qScopeGuard([&] {
            if (writer >= 0)
                ::close(writer);
            if (copier.joinable())
                copier.join();
        });
        QVERIFY(writer >= 0);
        QCOMPARE(::write(writer, "int main", 8), ssize_t(8));

        QStringList hidden;
        for (int i = 0; i < 500 && hidden.isEmpty(); ++i) {
            hidden = QDir(data).entryList(QDir::Files | QDir::Hidden);
            if (hidden.isEmpty())
                QTest::qWait(10);
        }
        QCOMPARE(hidden.size(), 1);
        const QString temporary = hidden.first();
        QVERIFY2(temporary.startsWith(QLatin1Char('.')), qPrintable(temporary));
        QVERIFY2(isTemporaryCopy(QFile::encodeName(temporary)), qPrintable(temporary));

        QCOMPARE(::write(writer, "(){}\n", 5), ssize_t(5));
        ::close(writer);
        writer = -1;
        copier.join();
        QVERIFY(!failed);
        QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"结果 1.c"});
        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("int main(){}\n"));
    }
};

QTEST_GUILESS_MAIN(TestResultFile)
#include "tst_result_file.moc"
