// The built client as a lab starts it, on a paper built by lumora-paper.
#include "support/paper_fixture.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

const QByteArray Paper = R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "计算机基础", "CourseStyle": "QiTa",
               "时长": 90, "考试日期": "2020-01-01 08:00:00"},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})";

QString built(const QString& relative) {
    return QDir(qEnvironmentVariable("LUMORA_BINARY_DIR")).filePath(relative);
}

} // namespace

class TestClientRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Started offscreen, the client reaches its login window with the
    // paper's write-ahead log beside the paper; killed there, the paper
    // opens sound with what start-up stored. (The client takes the
    // machine's single-instance lock meanwhile.)
    void reachesLoginWithTheLog() {
        TestEnv env;
        const QString description = env.path() + QStringLiteral("/paper.json");
        QFile json(description);
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(Paper);
        json.close();
        QProcess builder;
        builder.setProcessChannelMode(QProcess::ForwardedChannels);
        builder.start(built(QStringLiteral("tools/lumora-paper/lumora-paper")),
                      {QStringLiteral("build"), description, env.programFolder()});
        QVERIFY(builder.waitForFinished(120000));
        QCOMPARE(builder.exitCode(), 0);
        const ExamLayout layout = ExamLayout::forProgramFolder(env.programFolder());
        const QString wal = layout.databaseFile() + QStringLiteral("-wal");
        QVERIFY(!QFile::exists(wal));

        QProcess client;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("LUMORA_TRACE_STARTUP"), QStringLiteral("1"));
        client.setProcessEnvironment(e);
        client.start(built(QStringLiteral("src/app/lumora")),
                     {QStringLiteral("--home"), env.programFolder()});
        QVERIFY(client.waitForStarted());
        QByteArray err;
        const QDeadlineTimer deadline(120000);
        while (!err.contains("login window shown") && client.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            client.waitForReadyRead(1000);
            err += client.readAllStandardError();
        }
        const bool walBeside = QFile::exists(wal);
        client.kill();
        client.waitForFinished();
        QVERIFY2(err.contains("login window shown"), err.constData());
        QVERIFY(walBeside);

        const auto db = openPaper(layout);
        QCOMPARE(db->damage(), QStringList());
        // Start-up's stamp of the exam date, committed to the log, survives the kill.
        QVERIFY(db->scalar(QStringLiteral("SELECT 考试日期 FROM ExamInfo")).toString() >
                QStringLiteral("2020-01-01 08:00:00"));
    }
};

QTEST_GUILESS_MAIN(TestClientRun)
#include "tst_client_run.moc"
