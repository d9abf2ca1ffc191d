// A morning in a lab, without windows: workstations upload their papers
// through the upload core on the regular five-minute tick and the catch-up
// schedule while the exam server (vsftpd, as labs run it, where it can run
// here) is stopped for 40 s in the middle of the exam and started again.
// The schedule's time is a clock moved by hand, one second a step, and an
// upload takes no time on it; the server really stops, and the uploads
// really fail and really go through.
#include "platform/clock.h"
#include "support/automatic_uploads.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/lab_workstation.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr int kTick = 300; // seconds between regular uploads
constexpr int kStop = 600; // the server stops, mid-exam
constexpr int kBack = 640; // and is back 40 s later
constexpr int kGoal = 60;  // every server copy current again within this

const QString kOutageAnswer = QStringLiteral("data/outage.txt");

// One workstation: when its regular uploads fall (its login's second within
// the five minutes), and the second at which its copy must be current again
// by the catch-up schedule (a failure at f is tried again at f + 15, then
// 30 s after that).
struct Plan {
    int phase;
    int currentAt;
};

} // namespace

class LabMorningTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serverStoppedForFortySeconds() {
        // Regular uploads at 600 (as the server stops), 612, 627 and 639 (a
        // second before it returns).
        const std::vector<Plan> plans{
            {0, 645},  // 600 fails, 615 fails, 645
            {12, 657}, // 612 fails, 627 fails, 657
            {27, 642}, // 627 fails, 642
            {39, 654}, // 639 fails, 654
        };
        FtpServerFixture::Options options;
        options.classes = {QStringLiteral("L1")};
        options.kind = FtpServerFixture::vsftpdUsable() ? FtpServerFixture::Kind::Vsftpd
                                                        : FtpServerFixture::Kind::Pyftpdlib;
        TestEnv env;
        FtpServerFixture server(options);
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const ExamLayout layout = buildPaper(env, kLabPaper);

        ManualElapsedClock clock;
        std::vector<std::unique_ptr<Workstation>> lab;
        std::vector<std::unique_ptr<AutomaticUploads>> uploads;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            lab.push_back(std::make_unique<Workstation>(env.path(), int(i) + 1, layout.dbfPath(),
                                                        QStringLiteral("L1")));
            uploads.push_back(std::make_unique<AutomaticUploads>(*lab.back(), clock));
        }
        const auto idle = [&] {
            return std::none_of(lab.begin(), lab.end(),
                                [](const auto& ws) { return ws->core.busy(); });
        };
        const auto answer = [&](std::size_t i, const QString& name, int second) {
            return writeTestFile(lab[i]->paperFolder() + u'/' + name,
                                 QByteArray::number(second) + ' ' + lab[i]->id.toUtf8());
        };

        std::vector<QByteArray> lastGood(lab.size()); // archive of the last confirmed upload
        for (int second = 0; second <= kBack + 2 * kGoal; ++second) {
            if (second == kStop) {
                server.kill();
                // The students go on answering while the server is away.
                for (std::size_t i = 0; i < lab.size(); ++i)
                    QVERIFY(answer(i, kOutageAnswer, second));
            } else if (second == kBack) {
                QVERIFY2(server.restart(&error), qPrintable(error));
                // Never worse than the last good copy: the cut-off tries left
                // the copies from before the stop as they were.
                for (std::size_t i = 0; i < lab.size(); ++i)
                    QCOMPARE(sha256Of(server.file(lab[i]->serverPath())), lastGood[i]);
            } else if (second % 60 == 30) {
                for (std::size_t i = 0; i < lab.size(); ++i)
                    QVERIFY(answer(i, QStringLiteral("data/answer.txt"), second));
            }

            std::vector<int> startedBefore;
            for (const auto& u : uploads)
                startedBefore.push_back(u->started());
            for (std::size_t i = 0; i < lab.size(); ++i) {
                if (second % kTick == plans[i].phase)
                    uploads[i]->regular();
                else
                    uploads[i]->catchUp();
            }
            waitUntil(idle); // an upload takes no time on the schedule's clock

            for (std::size_t i = 0; i < lab.size(); ++i) {
                const Workstation& ws = *lab[i];
                const UploadOutcome& o = ws.core.outcome();
                const bool endedNow = uploads[i]->lastConfirmedMs() == clock.elapsedMs();
                if (endedNow)
                    lastGood[i] = sha256Of(ws.archive());
                const QByteArray at = ws.host.toUtf8() + " at " + QByteArray::number(second);
                // The tries in the outage really went out and really failed:
                // nobody listens.
                if (second >= kStop && second < kBack && uploads[i]->started() > startedBefore[i])
                    QVERIFY2(o.sent && !o.confirmed && o.responseCode == 12029, at);
                if (second >= kBack && endedNow)
                    QVERIFY2(serverCopyCurrent(ws, server, kOutageAnswer), at);
            }
            clock.advance(1000);
        }

        for (std::size_t i = 0; i < lab.size(); ++i) {
            const Workstation& ws = *lab[i];
            const QByteArray who = ws.host.toUtf8();
            QVERIFY2(uploads[i]->lastConfirmedMs(), who);
            const int currentAt = int(*uploads[i]->lastConfirmedMs() / 1000);
            QVERIFY2(currentAt <= kBack + kGoal, who);
            QCOMPARE(currentAt, plans[i].currentAt);
            // The copy is this workstation's latest paper, with what the
            // student wrote while the server was away.
            QVERIFY2(serverCopyCurrent(ws, server, kOutageAnswer), who);
        }
        // Each failed there once or twice, and nowhere else.
        for (const auto& u : uploads)
            QVERIFY(u->failed() == 1 || u->failed() == 2);
    }
};

QTEST_GUILESS_MAIN(LabMorningTest)
#include "tst_lab_morning.moc"
