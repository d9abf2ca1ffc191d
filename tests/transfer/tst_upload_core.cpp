#include "platform/application.h"
#include "platform/paper_packer.h"
#include "support/ftp_server_fixture.h"
#include "support/lab_workstation.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"
#include "transfer/paper_upload_core.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace lumora;
using namespace lumora::test;

class TestUploadCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two workstations upload at once, twice, through the core alone, to
    // vsftpd with the shipped configuration: every upload confirmed, and the
    // server holds each one's last archive byte for byte.
    void twoWorkstationsWithoutWindows() {
        QString why;
        if (!FtpServerFixture::vsftpdUsable(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        FtpServerFixture::Options options;
        options.classes = {QStringLiteral("L1")};
        options.kind = FtpServerFixture::Kind::Vsftpd;
        FtpServerFixture server(options);
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const ExamLayout layout = buildPaper(env, kLabPaper);
        std::vector<std::unique_ptr<Workstation>> lab;
        for (int i = 1; i <= 2; ++i)
            lab.push_back(std::make_unique<Workstation>(env.path(), i, layout.dbfPath(),
                                                        QStringLiteral("L1")));
        for (int round = 0; round < 2; ++round) {
            for (auto& ws : lab) {
                QVERIFY(writeTestFile(ws->paperFolder() + QStringLiteral("/data/round.txt"),
                                      QByteArray::number(round) + ws->id.toUtf8()));
                QVERIFY(ws->core.start(ws->request(QStringLiteral("127.0.0.1"))));
                QVERIFY(!ws->core.start(ws->request(QStringLiteral("127.0.0.1")))); // busy
            }
            waitUntil([&] {
                for (const auto& ws : lab) {
                    if (ws->core.busy())
                        return false;
                }
                return true;
            });
            for (const auto& ws : lab) {
                const UploadOutcome& o = ws->core.outcome();
                QVERIFY2(o.confirmed,
                         qPrintable(o.packError ? o.packError->description() : o.responseInfo));
                QVERIFY(!o.packError && !o.sendError);
                QCOMPARE(o.archiveSize, QFileInfo(ws->archive()).size());
                QCOMPARE(sha256Of(server.file(ws->serverPath())), sha256Of(ws->archive()));
                QVERIFY(zipEntryNames(ws->archive()).contains(ws->id.toUtf8() + "/data/round.txt"));
            }
        }
    }

    // Without a server address the core packs and checks, and sends nothing;
    // a student number that would leave the root folder is a packing failure.
    void packOnlyAndBadNumber() {
        TestEnv env;
        const ExamLayout layout = buildPaper(env, R"({
  "StuInfo": [{"学号": "23010001", "姓名": "张伟", "教学班号": "L1"}]
})");
        Workstation ws(env.path(), 1, layout.dbfPath(), QStringLiteral("L1"));
        QVERIFY(ws.core.start(ws.request(QStringLiteral("  "))));
        waitUntil([&] { return !ws.core.busy(); });
        QVERIFY(!ws.core.outcome().packError);
        QVERIFY(!ws.core.outcome().sent);
        QVERIFY(zipEntryNames(ws.archive()).contains(ws.id.toUtf8() + "/ExamStuDB.db"));

        UploadRequest bad = ws.request(QStringLiteral("127.0.0.1"));
        bad.paper.id = QStringLiteral("../out");
        QVERIFY(ws.core.start(bad));
        waitUntil([&] { return !ws.core.busy(); });
        QVERIFY(ws.core.outcome().packError);
        QCOMPARE(ws.core.outcome().packError->number(), 52);
        QVERIFY(!ws.core.outcome().sent);
    }
};

QTEST_GUILESS_MAIN(TestUploadCore)
#include "tst_upload_core.moc"
