/*
 * Tests the server transfer code in three ways. Table-driven cases check remote names, the
 * blank-ordering test, notice lines and failure messages. Handler cases pass channel states and
 * send results through the local handle helper, with no network involved. Two end-to-end cases
 * start an FTP fixture server in a TestEnv, send through a real FtpChannel, wait until the channel
 * is idle, and then check the caption, the single result and the stored bytes. Every expected name
 * and caption is written literally, built from the shared constants and the fixed clock.
 */
#include "platform/clock.h"
#include "platform/file_use.h"
#include "platform/run_time_error.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/test_env.h"
#include "transfer/ftp_channel.h"
#include "transfer/notice_file.h"
#include "transfer/server_transfer.h"
#include "transfer/transfer_progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QStringDecoder>
#include <QTest>

// NoticeKind is registered as a metatype so that QTest::addColumn<NoticeKind> and QFETCH can carry
// it in data rows.
Q_DECLARE_METATYPE(lumora::NoticeKind)

using namespace lumora;
using namespace lumora::test;

namespace {

// The fixture-backed cases send to this address, and the handler sessions report it, so the
// expected failure captions quote 127.0.0.1.
const QString kServer = QStringLiteral("127.0.0.1");
// The student number appears in the login notice name, the paper's remote name and the archive
// path /c/1234567/1234567.exe, so every literal name below depends on it.
const QString kStudent = QStringLiteral("1234567");
const QString kHost = QStringLiteral("lab-pc-07");

// Supplies one value per notice line. noticeLines expects each value back after its label, so
// changing one here means changing the expected rows.
NoticeValues sampleValues() {
    NoticeValues v;
    v.studentNo = kStudent;
    v.studentName = QStringLiteral("张三");
    v.className = QStringLiteral("计科2101");
    v.teachClassNo = QStringLiteral("10");
    v.ipAddress = QStringLiteral("10.1.2.3");
    v.hostName = kHost;
    v.macAddress = QStringLiteral("00-1A-2B-3C-4D-5E");
    return v;
}

// Returns a clock set to 2024-06-01 10:23:45, which yields both the "10:23:45" and the "2024-06-01
// 10:23:45" texts in the expected rows. Each caller gets its own copy.
SettableClock fixedClock() {
    SettableClock clock;
    clock.set(QDateTime(QDate(2024, 6, 1), QTime(10, 23, 45)));
    return clock;
}

// The session as the handlers read it, for this test's student.
TransferContext sessionWith(const QString& teachClass) {
    // timeOfDay matches the fixed clock's time, and the main handler's success caption shows it,
    // as in "10:23:45上传过文件！".
    TransferContext c;
    c.serverIp = kServer;
    c.teachClassNo = teachClass;
    c.studentNo = kStudent;
    c.hostName = kHost;
    c.timeOfDay = QStringLiteral("10:23:45");
    return c;
}

// A state, or for 11 and 12 the send's end, as the channel delivers them;
// `operand` is a send's remote name, after the local path for the paper.
template <class Progress>
void handle(Progress& progress, int state, int code, const QString& operand,
            const QString& info = QStringLiteral("server said no")) {
    // For 11 and 12 this builds a result with an empty local name and the last blank-separated
    // section of operand as the remote name. For example, "/c/1234567/1234567.exe
    // 10\\1234567-lab-pc-07.exe" yields "10\\1234567-lab-pc-07.exe", while a notice name with no
    // blank comes back whole. Only 12 marks the result completed.
    if (state == 11 || state == 12)
        progress.handleResult(TransferResult{SendOperation{QString(), operand.section(u' ', -1)},
                                             state == 12, code, info, QString()});
    else
        progress.handleState(TransferState(state));
}

// The window side of a send: a channel pointed at a fixture server.
struct Sender {
    // Starts a fixture server that has the given class folders. On failure, started stays false
    // and error holds the reason, which both fixture-backed tests print through QVERIFY2 before
    // using channel.
    Sender(TestEnv& env, const QStringList& classes) {
        FtpServerFixture::Options options;
        options.classes = classes;
        server = std::make_unique<FtpServerFixture>(options);
        started = server->start(env, &error);
    }
    std::unique_ptr<FtpServerFixture> server;
    bool started = false;
    QString error;
    // Declared after server, so the channel is destroyed before the server it talks to.
    FtpChannel channel;
};

} // namespace

class TestServerTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a class number with the expected names. The blank row expects notice names to
    // be produced while the paper send is refused.
    void remoteNames_data() {
        QTest::addColumn<QString>("teachClass");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("doubleLogin");
        QTest::addColumn<QString>("removableStorage");
        QTest::addColumn<QString>("paperRemote");
        // With a class number, every remote name is prefixed with the folder "10\\".
        QTest::newRow("class number")
            << QStringLiteral("10") << QStringLiteral("10\\1234567-lab-pc-07.txt")
            << QStringLiteral("10\\lab-pc-07-OneTest-TwoNum.txt")
            << QStringLiteral("10\\lab-pc-07-USBwarn.txt")
            << QStringLiteral("10\\1234567-lab-pc-07.exe");
        // With no class number, the two login notice names have no folder, the removable-storage
        // name still goes under "0\\", and the paper name keeps a leading backslash.
        QTest::newRow("no class number") << QString() << QStringLiteral("1234567-lab-pc-07.txt")
                                         << QStringLiteral("lab-pc-07-OneTest-TwoNum.txt")
                                         << QStringLiteral("0\\lab-pc-07-USBwarn.txt")
                                         << QStringLiteral("\\1234567-lab-pc-07.exe");
        QTest::newRow("single blank as class number")
            << QStringLiteral(" ") << QStringLiteral("1234567-lab-pc-07.txt")
            << QStringLiteral("lab-pc-07-OneTest-TwoNum.txt")
            << QStringLiteral(" \\lab-pc-07-USBwarn.txt")
            << QString(); // a paper cannot go to a folder named by a blank
    }
    void remoteNames() {
        QFETCH(QString, teachClass);
        QFETCH(QString, login);
        QFETCH(QString, doubleLogin);
        QFETCH(QString, removableStorage);
        QFETCH(QString, paperRemote);
        // The party is built by position: class number, student number, host.
        const TransferParty party{teachClass, kStudent, kHost};
        QCOMPARE(ServerTransfer::loginNoticeName(party), login);
        QCOMPARE(ServerTransfer::doubleLoginNoticeName(party), doubleLogin);
        QCOMPARE(ServerTransfer::removableStorageNoticeName(party), removableStorage);
        // Only the paper send carries a local path, and it must come back unchanged as the first
        // member of the SendOperation.
        const QString archive = QStringLiteral("/c/1234567/1234567.exe");
        // An empty expected paper name marks a row where paperSend must raise error 35754 instead
        // of returning an operation.
        if (paperRemote.isEmpty())
            QCOMPARE(test::errorNumber([&] { ServerTransfer::paperSend(party, archive); }), 35754);
        else
            QCOMPARE(ServerTransfer::paperSend(party, archive),
                     (SendOperation{archive, paperRemote}));
    }

    // Empty text, a lone blank and a tab give false. The tab's character code is below the
    // blank's. " 1" gives true, as do a digit and an address.
    void sortsAfterBlank_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("after");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << QStringLiteral(" ") << false;
        QTest::newRow("tab") << QStringLiteral("\t") << false;
        QTest::newRow("digit") << QStringLiteral("0") << true;
        QTest::newRow("blank then text") << QStringLiteral(" 1") << true;
        QTest::newRow("address") << QStringLiteral("192.168.0.1") << true;
    }
    void sortsAfterBlank() {
        QFETCH(QString, text);
        QFETCH(bool, after);
        QCOMPARE(ServerTransfer::sortsAfterBlank(text), after);
    }

    // A class number with a blank names no folder the server was set up with.
    void blankInRemoteNameRefused() {
        // A class number that contains a blank is expected to make both the notice send and the
        // paper send raise 35754.
        const TransferParty party{QStringLiteral("10 A"), kStudent, kHost};
        QCOMPARE(test::errorNumber([&] {
                     // The name is built inside the lambda, so an error raised while building it
                     // would also be counted here.
                     ServerTransfer::noticeSend(QStringLiteral("/c/StuLogin"),
                                                ServerTransfer::loginNoticeName(party));
                 }),
                 35754);
        QCOMPARE(test::errorNumber([&] {
                     ServerTransfer::paperSend(party, QStringLiteral("/c/1234567/1234567.exe"));
                 }),
                 35754);
    }

    // Only the login kind's time line carries the date. The double-login notice uses a different
    // label on its class-name line. An empty class number shows as "0" in the removable-storage
    // notice but stays empty in the login notice.
    void noticeLines_data() {
        QTest::addColumn<NoticeKind>("kind");
        QTest::addColumn<QString>("teachClass");
        QTest::addColumn<QStringList>("lines");
        // Fixed, so that the server's readers parse it whatever the locale.
        const QString dateTime = QStringLiteral("2024-06-01 10:23:45");
        QTest::newRow("login")
            << NoticeKind::Login << QStringLiteral("10")
            << QStringList{"考生已成功登陆！",   "学号：1234567",     "姓名：张三",
                           "专业班级：计科2101", "教学班号：10",      "时间：" + dateTime,
                           "IP地址：10.1.2.3",   "主机名：lab-pc-07", "MAC地址：00-1A-2B-3C-4D-5E"};
        QTest::newRow("double login")
            << NoticeKind::DoubleLogin << QStringLiteral("10")
            << QStringList{"该机器上出现了同一套试题两个学号登陆的违规情况！",
                           "学号：1234567",
                           "姓名：张三",
                           "班名：计科2101",
                           "教学班号：10",
                           "时间：10:23:45",
                           "IP地址：10.1.2.3",
                           "主机名：lab-pc-07",
                           "MAC地址：00-1A-2B-3C-4D-5E"};
        QTest::newRow("removable storage, no class")
            << NoticeKind::RemovableStorage << QString()
            << QStringList{
                   "该机器使用了移动设备！", "学号：1234567",     "姓名：张三",
                   "专业班级：计科2101",     "教学班号：0",       "时间：10:23:45",
                   "IP地址：10.1.2.3",       "主机名：lab-pc-07", "MAC地址：00-1A-2B-3C-4D-5E"};
        QTest::newRow("login, no class")
            << NoticeKind::Login << QString()
            << QStringList{"考生已成功登陆！",   "学号：1234567",     "姓名：张三",
                           "专业班级：计科2101", "教学班号：",        "时间：" + dateTime,
                           "IP地址：10.1.2.3",   "主机名：lab-pc-07", "MAC地址：00-1A-2B-3C-4D-5E"};
    }
    void noticeLines() {
        QFETCH(NoticeKind, kind);
        QFETCH(QString, teachClass);
        QFETCH(QStringList, lines);
        // Starts from the sample values and swaps in only the row's class number, so the rows
        // differ in that field alone.
        NoticeValues values = sampleValues();
        values.teachClassNo = teachClass;
        QCOMPARE(NoticeFile::lines(kind, values, fixedClock()), lines);
        // A month name of another language never gets into a GBK notice.
        const QLocale before;
        // Renders again under US English and compares afterwards. Restoring the default before
        // QCOMPARE matters because a failing QCOMPARE returns at once and would otherwise leave
        // English as the default for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QStringList english = NoticeFile::lines(kind, values, fixedClock());
        QLocale::setDefault(before);
        QCOMPARE(english, lines);
    }

    void noticeFileIsGbkWithCrLf() {
        // TestEnv sets the root that NoticeFile::write places its files under, as the path check
        // below shows.
        TestEnv env;
        const SettableClock clock = fixedClock();
        // Writes a notice with a 200-character name first, then a shorter one to the same path.
        // Decoding the second file shows the first left no trailing content.
        NoticeValues long_ = sampleValues();
        long_.studentName = QString(200, u'长');
        NoticeFile::write(NoticeKind::Login, long_, clock);

        const QString path = NoticeFile::write(NoticeKind::Login, sampleValues(), clock);
        QCOMPARE(path, env.root() + QStringLiteral("/StuLogin"));
        const QByteArray bytes = readTestFile(path);
        // "考生已成功登陆！" CR LF "学号：" in GBK.
        QVERIFY(bytes.startsWith(QByteArray::fromHex("bfbcc9fad2d1b3c9b9a6b5c7c2bda3a10d0a"
                                                     "d1a7bac5a3ba")));
        QVERIFY(bytes.endsWith("\r\n"));
        // Nine CRLF pairs together with nine LF bytes show that each of the nine lines ends in
        // CRLF and that no bare LF appears.
        QCOMPARE(bytes.count("\r\n"), 9);
        QCOMPARE(bytes.count('\n'), 9);
        // Written afresh: nothing of the longer notice before it is left.
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(bytes);
        // SkipEmptyParts drops the empty piece after the final CRLF, so the decoded lines must
        // equal the lines NoticeFile would produce.
        QCOMPARE(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                 NoticeFile::lines(NoticeKind::Login, sampleValues(), clock));
        // After a successful write, nothing is left under the partial name of the notice.
        QVERIFY(!QFileInfo::exists(partialName(path)));
    }

    void noticeWriteFailureLeavesNoFile() {
        TestEnv env;
        // A folder where the notice should go: the rename cannot replace it.
        QVERIFY(QDir().mkpath(env.root() + QStringLiteral("/examwarn")));
        // raised records that write threw RunTimeError. Any other exception type escapes this
        // function and fails the test.
        bool raised = false;
        try {
            NoticeFile::write(NoticeKind::DoubleLogin, sampleValues(), fixedClock());
        } catch (const RunTimeError& e) {
            raised = true;
            QVERIFY(!e.description().isEmpty());
        }
        QVERIFY(raised);
        // After the failure, the directory still stands and no partial file is left beside it.
        QVERIFY(QFileInfo(env.root() + QStringLiteral("/examwarn")).isDir());
        QVERIFY(!QFileInfo::exists(partialName(env.root() + QStringLiteral("/examwarn"))));
    }

    // Each failure names its cause; a refusal is told apart by the command
    // refused and the reply, and the server's own words are quoted.
    void failureMessages_data() {
        // code and info are what the channel reports, and command is the FTP command that was
        // refused.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message"); // empty: no message
        // This connection-level text is passed as info, but the rows that use it expect messages
        // that do not quote it.
        const QString curlText = QStringLiteral("Failed to connect to 10.0.0.5 port 21");
        // The time-out message quotes the context's server address and uses neither info nor
        // command.
        QTest::newRow("time-out") << 12002 << QString() << QString()
                                  << QStringLiteral("超时！请检查连接的服务器地址10.0.0.5是否正确！"
                                                    "并检查网络是否通畅！");
        // The three 12003 rows differ only by command: CWD gets the missing-folder text, while
        // STOR and RNFR get the write-or-rename text. Each quotes the server's reply after a
        // newline.
        QTest::newRow("class folder missing")
            << 12003 << QStringLiteral("550 Failed to change directory.") << QStringLiteral("CWD")
            << QStringLiteral("10.0.0.5 的服务器上不存在21文件夹或无写入权限！\n"
                              "服务器答复：550 Failed to change directory.");
        QTest::newRow("overwrite refused")
            << 12003 << QStringLiteral("553 Could not create file.") << QStringLiteral("STOR")
            << QStringLiteral(
                   "10.0.0.5 的服务器拒绝在21文件夹中写入或改名文件（服务器须允许匿名上传"
                   "、改名和覆盖）！\n服务器答复：553 Could not create file.");
        QTest::newRow("rename refused")
            << 12003 << QStringLiteral("550 Permission denied.") << QStringLiteral("RNFR")
            << QStringLiteral(
                   "10.0.0.5 的服务器拒绝在21文件夹中写入或改名文件（服务器须允许匿名上传"
                   "、改名和覆盖）！\n服务器答复：550 Permission denied.");
        // This row is also 12003 with STOR, yet it expects the disk-full text, so the reply
        // itself, not just the command, picks the message.
        QTest::newRow("disk full")
            << 12003 << QStringLiteral("552 Disk full.") << QStringLiteral("STOR")
            << QStringLiteral(
                   "10.0.0.5 的服务器磁盘已满，不能接收数据！\n服务器答复：552 Disk full.");
        QTest::newRow("login refused")
            << 12015 << QStringLiteral("530 Login incorrect.") << QStringLiteral("PASS")
            << QStringLiteral(
                   "登录10.0.0.5 服务器的账号不正确！\n服务器答复：530 Login incorrect.");
        QTest::newRow("cannot connect")
            << 12029 << curlText << QString()
            << QStringLiteral("10.0.0.5 的服务器处于非工作状态，不能接收数据！");
        QTest::newRow("dropped") << 12111 << curlText << QString()
                                 << QStringLiteral(
                                        "10.0.0.5 的服务器处于非工作状态，不能接收数据！");
        // An unlisted code produces its number, a fixed text, and the info on the next line.
        QTest::newRow("other") << 12004 << QStringLiteral("421 Too many connections") << QString()
                               << QStringLiteral("12004 传输内部错误\n421 Too many connections");
        // Code 32 must produce no message at all. The handler cases show the waiting caption they
        // give it instead.
        QTest::newRow("file in use") << 32 << QString() << QString() << QString();
    }
    void failureMessages() {
        QFETCH(int, code);
        QFETCH(QString, info);
        QFETCH(QString, command);
        QFETCH(QString, message);
        TransferContext c;
        c.serverIp = QStringLiteral("10.0.0.5");
        c.teachClassNo = QStringLiteral("21");
        const std::optional<QString> got = transferFailureMessage(code, info, c, command);
        QCOMPARE(got.has_value(), !message.isEmpty());
        if (got)
            QCOMPARE(*got, message);
    }

    // Each row gives the caption the login handler leaves on LinkState after one event. The
    // unknown state 13 empties the label.
    void loginProgress_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("caption");
        const QString login = QStringLiteral("10\\1234567-lab-pc-07.txt");
        const QString violation = QStringLiteral("10\\lab-pc-07-OneTest-TwoNum.txt");
        QTest::newRow("resolving") << 1 << 0 << login << QStringLiteral("正在查找主机的 IP 地址");
        QTest::newRow("disconnected")
            << 10 << 0 << login << QStringLiteral("已成功地与主机解除了连接。");
        QTest::newRow("unknown state") << 13 << 0 << login << QString();
        // Failure captions start with a newline and replace the label's earlier text. The 12003
        // caption does not quote the info, while the 12004 caption ends with the default info from
        // handle.
        QTest::newRow("refused") << 11 << 12003 << login
                                 << QStringLiteral(
                                        "\n127.0.0.1 的服务器上不存在10文件夹或无写入权限！");
        QTest::newRow("other failure")
            << 11 << 12004 << login << QStringLiteral("\n12004 传输内部错误\nserver said no");
        QTest::newRow("file in use")
            << 11 << 32 << login << QStringLiteral("正在保存试卷数据，正在等待上传");
        // Success appends a suffix to the label's current text. The suffix depends on whether the
        // remote name is this session's login notice name.
        QTest::newRow("login notice arrived")
            << 12 << 0 << login
            << QStringLiteral("已成功地与主机解除了连接。服务器上已收到考生登录信息文件！");
        QTest::newRow("violation notice arrived")
            << 12 << 0 << violation
            << QStringLiteral("已成功地与主机解除了连接。服务器上还没有收到考生登录信息文件！");
        // A host named after the student: the report's name holds the number.
        QTest::newRow("violation notice of a host holding the number")
            << 12 << 0 << QStringLiteral("10\\pc-1234567-OneTest-TwoNum.txt")
            << QStringLiteral("已成功地与主机解除了连接。服务器上还没有收到考生登录信息文件！");
    }
    void loginProgress() {
        QFETCH(int, state);
        QFETCH(int, code);
        QFETCH(QString, operand);
        QFETCH(QString, caption);
        FtpChannel channel;
        // LinkState starts with the disconnected caption, so the success rows can show that text
        // being appended to.
        QLabel LinkState(QStringLiteral("已成功地与主机解除了连接。"));
        // The handler takes its session from this lambda, here with class number "10".
        LoginTransferProgress progress(channel, LinkState,
                                       [&] { return sessionWith(QStringLiteral("10")); });
        handle(progress, state, code, operand);
        QCOMPARE(LinkState.text(), caption);
    }

    // Rows for the main handler. Unlike the login handler's unknown state, state 0 here leaves the
    // panel text unchanged.
    void mainProgress_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("panel");
        const QString paper = QStringLiteral("/c/1234567/1234567.exe  10\\1234567-lab-pc-07.exe");
        const QString notice = QStringLiteral("10\\1234567-lab-pc-07.txt");
        QTest::newRow("connecting") << 3 << 0 << paper << QStringLiteral("正在与主机连接。");
        QTest::newRow("unknown state") << 0 << 0 << paper << QStringLiteral("正在上传，请稍等。");
        // Failures replace the panel, and the time-out caption quotes the session's server
        // address.
        QTest::newRow("time-out")
            << 11 << 12002 << paper
            << QStringLiteral(
                   "超时！请检查连接的服务器地址127.0.0.1是否正确！并检查网络是否通畅！");
        QTest::newRow("other failure")
            << 11 << 12004 << paper << QStringLiteral("12004 传输内部错误\nserver said no");
        QTest::newRow("paper still being written")
            << 11 << 32 << paper << QStringLiteral("正在保存试卷数据，正在等待上传");
        // When the paper's remote name arrives, the panel shows the session's timeOfDay. Any other
        // arrival appends the not-uploaded suffix to the current panel text.
        QTest::newRow("paper arrived")
            << 12 << 0 << paper << QStringLiteral("10:23:45上传过文件！");
        QTest::newRow("something else arrived")
            << 12 << 0 << notice
            << QStringLiteral("正在上传，请稍等。服务器上还没有上传的试卷文件！");
        QTest::newRow("something else after a confirmed paper")
            << 12 << 0 << notice
            << QStringLiteral("正在上传，请稍等。服务器上还没有上传的试卷文件！");
        // A remote name that only contains the paper's name, such as "old-1234567-lab-pc-07.exe",
        // is not taken as the paper.
        QTest::newRow("the paper's name inside another name")
            << 12 << 0 << QStringLiteral("/c/1234567/1234567.exe  10\\old-1234567-lab-pc-07.exe")
            << QStringLiteral("正在上传，请稍等。服务器上还没有上传的试卷文件！");
    }
    void mainProgress() {
        QFETCH(int, state);
        QFETCH(int, code);
        QFETCH(QString, operand);
        QFETCH(QString, panel);
        FtpChannel channel;
        // panel1 stands in for the panel text. The handler reads it through the first lambda and
        // writes it through the second, so appended captions build on whatever panel1 holds.
        QString panel1 = QStringLiteral("正在上传，请稍等。");
        MainTransferProgress progress(
            channel, [&] { return panel1; }, [&](const QString& t) { panel1 = t; },
            [&] { return sessionWith(QStringLiteral("10")); });
        handle(progress, state, code, operand);
        QCOMPARE(panel1, panel);
    }

    // A failure's text goes once a later send completes, whatever it sent;
    // the channel's own captions in between do not matter.
    void failureTextReplacedBySuccess_data() {
        QTest::addColumn<QString>("operand");
        QTest::addColumn<QString>("panel");
        QTest::newRow("the paper")
            << QStringLiteral("/c/1234567/1234567.exe  10\\1234567-lab-pc-07.exe")
            << QStringLiteral("10:23:45上传过文件！");
        QTest::newRow("a notice") << QStringLiteral("10\\1234567-lab-pc-07.txt")
                                  << QStringLiteral("服务器上还没有上传的试卷文件！");
    }
    void failureTextReplacedBySuccess() {
        QFETCH(QString, operand);
        QFETCH(QString, panel);
        FtpChannel channel;
        QString panel1 = QStringLiteral("正在上传，请稍等。");
        MainTransferProgress progress(
            channel, [&] { return panel1; }, [&](const QString& t) { panel1 = t; },
            [&] { return sessionWith(QStringLiteral("10")); });
        // A 12029 failure with its own info must first put the not-working text on the panel. The
        // same operand then completes with empty info.
        handle(progress, 11, 12029, operand, QStringLiteral("connection refused"));
        QVERIFY(panel1.contains(QStringLiteral("非工作状态")));
        handle(progress, 12, 0, operand, QString());
        // After a notice completes, the panel holds the suffix alone, without the starting upload
        // text, which shows the failure text was removed rather than appended to.
        QCOMPARE(panel1, panel);
    }

    // The login's road: notice written, sent on the login window's channel,
    // waited for; its one result comes by the time the channel is idle.
    void loginNoticeReachesClassFolder_data() {
        // serverPath is where the fixture stores the notice. It uses "/" where the remote name
        // uses "\\", and the notice goes to the top level when there is no class number.
        QTest::addColumn<QString>("teachClass");
        QTest::addColumn<QString>("serverPath"); // empty: refused
        QTest::addColumn<QString>("captionEnd");
        QTest::newRow("class folder exists")
            << QStringLiteral("10") << QStringLiteral("10/1234567-lab-pc-07.txt")
            << QStringLiteral("已成功地与主机解除了连接。服务器上已收到考生登录信息文件！");
        QTest::newRow("no class number") << QString() << QStringLiteral("1234567-lab-pc-07.txt")
                                         << QStringLiteral("服务器上已收到考生登录信息文件！");
        // Class 99 is not one of the fixture's folders, so the send is refused. The caption must
        // contain the message and the start of the 550 reply.
        QTest::newRow("class folder missing")
            << QStringLiteral("99") << QString()
            << QStringLiteral(
                   "\n127.0.0.1 的服务器上不存在99文件夹或无写入权限！\n服务器答复：550 ");
    }
    void loginNoticeReachesClassFolder() {
        QFETCH(QString, teachClass);
        QFETCH(QString, serverPath);
        QFETCH(QString, captionEnd);
        TestEnv env;
        // The fixture is set up with folder "10" only.
        Sender sender(env, {"10"});
        QVERIFY2(sender.started, qPrintable(sender.error));
        QLabel LinkState;
        LoginTransferProgress progress(sender.channel, LinkState,
                                       [&] { return sessionWith(teachClass); });
        // StateLog collects the states the channel emits. The finished connection keeps only the
        // latest result, and the checks below compare it with the job that was sent.
        StateLog log(sender.channel);
        std::optional<TransferResult> result;
        QObject::connect(&sender.channel, &FtpChannel::finished,
                         [&](const TransferResult& r) { result = r; });

        NoticeValues values = sampleValues();
        values.teachClassNo = teachClass;
        // The notice is written to disk first, and its local path is what noticeSend sends.
        const QString local = NoticeFile::write(NoticeKind::Login, values, fixedClock());
        const TransferParty party{teachClass, kStudent, kHost};
        const SendOperation job =
            ServerTransfer::noticeSend(local, ServerTransfer::loginNoticeName(party));
        ServerTransfer::send(sender.channel, kServer, job);
        QVERIFY(waitUntilIdle(sender.channel));

        // A success caption must end with the expected text. A refusal caption only needs to
        // contain it, because the fixture's reply text runs on after "550 ".
        QVERIFY2(serverPath.isEmpty() ? LinkState.text().contains(captionEnd)
                                      : LinkState.text().endsWith(captionEnd),
                 qPrintable(LinkState.text()));
        // The last state logged must be the send's end: 12 when it reached the server, 11 when it
        // was refused.
        QCOMPARE(log.states.last(), serverPath.isEmpty() ? 11 : 12);
        // One result, for this send, after the last state.
        QVERIFY(result);
        QCOMPARE(result->job, job);
        QCOMPARE(result->completed, !serverPath.isEmpty());
        if (!serverPath.isEmpty())
            QCOMPARE(readTestFile(sender.server->file(serverPath)), readTestFile(local));
    }

    // The upload's road on the main window's channel, with the archive in
    // the staging folder.
    void paperUpload_data() {
        // complete chooses whether the archive sits under its own name or only under its partial
        // name. confirmed is the expected completed flag of the result.
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("archive complete") << true << QStringLiteral("10:23:45上传过文件！") << true;
        QTest::newRow("archive still being written")
            << false << QStringLiteral("正在保存试卷数据，正在等待上传") << false;
    }
    void paperUpload() {
        QFETCH(bool, complete);
        QFETCH(QString, panel);
        QFETCH(bool, confirmed);
        TestEnv env;
        Sender sender(env, {"10"});
        QVERIFY2(sender.started, qPrintable(sender.error));
        const QString archive = env.root() + QStringLiteral("/1234567/1234567.exe");
        // 3 << 20 is 3 × 1048576 = 3145728 bytes. Writing to the partial name leaves the archive's
        // own name absent.
        QVERIFY(writePatternFile(complete ? archive : partialName(archive), 3 << 20));

        QString panel1 = QStringLiteral("正在上传，请稍等。");
        MainTransferProgress progress(
            sender.channel, [&] { return panel1; }, [&](const QString& t) { panel1 = t; },
            [&] { return sessionWith(QStringLiteral("10")); });
        std::optional<TransferResult> result;
        QObject::connect(&sender.channel, &FtpChannel::finished,
                         [&](const TransferResult& r) { result = r; });
        const TransferParty party{QStringLiteral("10"), kStudent, kHost};
        // The paper send for class "10" carries the archive path and the remote name
        // "10\\1234567-lab-pc-07.exe".
        ServerTransfer::send(sender.channel, kServer, ServerTransfer::paperSend(party, archive));
        QVERIFY(waitUntilIdle(sender.channel));

        QCOMPARE(panel1, panel);
        QVERIFY(result);
        QCOMPARE(result->completed, confirmed);
        const QString onServer = sender.server->file(QStringLiteral("10/1234567-lab-pc-07.exe"));
        // The server's file must exist only when the archive was complete, and then its bytes must
        // match the archive's.
        QCOMPARE(QFileInfo::exists(onServer), complete);
        if (complete)
            QCOMPARE(readTestFile(onServer), readTestFile(archive));
    }
};

// QTEST_MAIN supplies main. The moc include is needed because this .cpp file declares a Q_OBJECT
// class.
QTEST_MAIN(TestServerTransfer)
#include "tst_server_transfer.moc"
