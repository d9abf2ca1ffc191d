// The error table and the one reporter: every number has one text, every
// message puts the number and a Chinese text before a library's words, and
// docs/errors.md lists exactly what the table holds.
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "support/scripted_dialogs.h"

#include <QFile>
#include <QSet>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Gives each routine the wording of docs/errors.md's routine column, with Any shown as a dash.
QString routineName(ErrorRoutine r) {
    switch (r) {
    case ErrorRoutine::Any:
        return QStringLiteral("—");
    case ErrorRoutine::Startup:
        return QStringLiteral("start-up");
    case ErrorRoutine::Login:
        return QStringLiteral("login");
    case ErrorRoutine::Packing:
        return QStringLiteral("packing");
    case ErrorRoutine::Upload:
        return QStringLiteral("upload, submission");
    case ErrorRoutine::Answer:
        return QStringLiteral("storing an answer");
    case ErrorRoutine::ResultFile:
        return QStringLiteral("result file");
    }
    return QString();
}

QString shapeName(const ErrorText& row) {
    switch (row.shape) {
    case ErrorShape::WithCause:
        // Only WithCause rows name their buttons, and only Retry/Cancel is spelt out; any other
        // buttons give the plain form.
        return row.buttons == Dialogs::Buttons::RetryCancel
                   ? QStringLiteral("text, cause; Retry, Cancel")
                   : QStringLiteral("text, cause");
    case ErrorShape::Alone:
        return QStringLiteral("text only");
    case ErrorShape::Silent:
        return QStringLiteral("no box");
    }
    return QString();
}

// The rows of docs/errors.md as the table gives them.
QStringList markdownRows() {
    QStringList rows;
    // Silent rows leave the text cell empty and rows for Any leave the shape cell empty, as the
    // document lays them out.
    for (const ErrorText& row : errorTable())
        rows << QStringLiteral("| %1 | %2 | %3 | %4 |")
                    .arg(QString::number(row.number), routineName(row.routine),
                         row.shape == ErrorShape::Silent
                             ? QString()
                             : u'"' + QString::fromUtf16(row.text) + u'"',
                         row.routine == ErrorRoutine::Any ? QString() : shapeName(row));
    return rows;
}

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One text per number and routine, and a general text for every number
    // a routine names and every number the client raises.
    void oneTextPerNumber() {
        // The key is routine plus number, so one number may have a text per routine but never two
        // under the same routine.
        QSet<std::pair<int, int>> seen;
        for (const ErrorText& row : errorTable()) {
            const auto key = std::pair{int(row.routine), row.number};
            QVERIFY2(!seen.contains(key), qPrintable(QString::number(row.number)));
            seen.insert(key);
            QVERIFY2(!errorName(row.number).isEmpty(), qPrintable(QString::number(row.number)));
            // A row is Silent exactly when its text is empty, and findErrorText must return this
            // very table row.
            QCOMPARE(row.shape == ErrorShape::Silent, QString::fromUtf16(row.text).isEmpty());
            QCOMPARE(findErrorText(row.routine, row.number), &row);
        }
        // Every listed RunTimeError and ErrorNumber constant needs a general text from errorName,
        // whether or not some routine's row uses it.
        for (const int n : {RunTimeError::FileInUse,
                            RunTimeError::InternalError,
                            RunTimeError::BadFileName,
                            RunTimeError::FileNotFound,
                            RunTimeError::DeviceIo,
                            RunTimeError::DiskFull,
                            RunTimeError::DeviceUnavailable,
                            RunTimeError::PermissionDenied,
                            RunTimeError::DiskNotReady,
                            RunTimeError::FileAccess,
                            RunTimeError::DbFileNotFound,
                            RunTimeError::DbDiskError,
                            RunTimeError::DbCorrupt,
                            RunTimeError::DbCannotOpen,
                            RunTimeError::DbLocked,
                            RunTimeError::DbOther,
                            RunTimeError::TransferCannotConnect,
                            RunTimeError::TransferStillExecuting,
                            ErrorNumber::InvalidCall,
                            ErrorNumber::OutOfMemory,
                            ErrorNumber::NotEnoughMemory,
                            ErrorNumber::TypeMismatch,
                            ErrorNumber::NullUse,
                            ErrorNumber::InvalidPicture,
                            ErrorNumber::NoCurrentRecord,
                            ErrorNumber::DbReadOnly,
                            ErrorNumber::DbNoTable,
                            ErrorNumber::ItemNotFound,
                            ErrorNumber::DbBadFormat,
                            ErrorNumber::ObjectClosed,
                            ErrorNumber::InetTimeout,
                            ErrorNumber::InetRefused,
                            ErrorNumber::InetInternalError,
                            ErrorNumber::InetNameNotResolved,
                            ErrorNumber::InetLoginRefused,
                            ErrorNumber::InetCannotConnect,
                            ErrorNumber::InetConnectionDropped})
            QVERIFY2(!errorName(n).isEmpty(), qPrintable(QString::number(n)));
    }

    // errorCause puts the number and its Chinese name first, then the detail on a new line. An
    // empty detail adds no line, and a detail already in Chinese follows the number directly. 0
    // gives the bare number, and an unknown number is followed by its detail on the same line.
    void cause_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("cause");
        QTest::newRow("library text after the Chinese")
            << 61 << "database or disk is full"
            << QStringLiteral("61 磁盘已满\ndatabase or disk is full");
        QTest::newRow("no detail") << 70 << "" << QStringLiteral("70 没有权限");
        QTest::newRow("detail in Chinese already")
            << 3049 << "试卷数据库已损坏，本次没有上传。"
            << QStringLiteral("3049 试卷数据库已损坏，本次没有上传。");
        QTest::newRow("path first") << 70 << "/exam/dbf: Permission denied"
                                    << QStringLiteral("70 没有权限\n/exam/dbf: Permission denied");
        QTest::newRow("no error pending") << 0 << "" << QStringLiteral("0");
        QTest::newRow("unknown number") << 4711 << "why" << QStringLiteral("4711 why");
    }
    void cause() {
        QFETCH(int, number);
        QFETCH(QString, detail);
        QFETCH(QString, cause);
        QCOMPARE(errorCause(number, detail), cause);
    }

    // What each routine shows, with which buttons and title.
    void report_data() {
        QTest::addColumn<int>("routine");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text"); // empty: no box
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("title");
        const int ok = int(Dialogs::Buttons::Ok);
        const QString hint = QStringLiteral("提示");
        // A WithCause row puts its routine text before the cause lines, and the EACCES detail ends
        // the message.
        QTest::newRow("routine text, then the cause")
            << int(ErrorRoutine::Startup) << 70
            << QStringLiteral("磁盘写保护!\n70 没有权限\nEACCES") << ok << hint;
        QTest::newRow("routine text alone")
            << int(ErrorRoutine::Login) << 3043 << QStringLiteral("磁盘写保护!") << ok << hint;
        // Upload's row brings its own Retry/Cancel buttons in place of how's YesNo.
        QTest::newRow("routine's own buttons")
            << int(ErrorRoutine::Upload) << 71
            << QStringLiteral("驱动器未准备好!\n71 磁盘未准备好\nEACCES")
            << int(Dialogs::Buttons::RetryCancel) << hint;
        // 68 under Login is Silent: an empty message and no box.
        QTest::newRow("silent") << int(ErrorRoutine::Login) << 68 << QString() << ok << hint;
        // Login has no row for 61, so the general cause is wrapped in how.before and how.after,
        // with how's buttons and a title other than the hint.
        QTest::newRow("number the routine does not name")
            << int(ErrorRoutine::Login) << 61 << QStringLiteral("出错：61 磁盘已满\nEACCES，请重试")
            << int(Dialogs::Buttons::YesNo) << QStringLiteral("Lumora");
    }
    void report() {
        QFETCH(int, routine);
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        QFETCH(QString, title);
        ScriptedDialogs dialogs;
        const RunTimeError e(number, QStringLiteral("EACCES"));
        // how supplies the fallback buttons and text around the cause; routine rows override the
        // buttons and title, as the rows above show.
        const ErrorReport how{.routine = ErrorRoutine(routine),
                              .icon = Dialogs::Icon::Critical,
                              .buttons = Dialogs::Buttons::YesNo,
                              .before = QStringLiteral("出错："),
                              .after = QStringLiteral("，请重试")};
        reportError(dialogs, e, how);
        // The box reportError shows must equal the text errorMessage builds without dialogs.
        QCOMPARE(errorMessage(e, how), text);
        if (text.isEmpty()) {
            QVERIFY(dialogs.boxes.isEmpty());
            return;
        }
        QCOMPARE(dialogs.boxes.size(), 1);
        QCOMPARE(dialogs.boxes[0].text, text);
        QCOMPARE(int(dialogs.boxes[0].buttons), buttons);
        QCOMPARE(dialogs.boxes[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(dialogs.boxes[0].title, title);
    }

    // A guarded handler's failure is shown, not thrown on.
    void guardedHandler() {
        ScriptedDialogs dialogs;
        // guarded returns true when the handler finishes, and false after showing a box.
        QVERIFY(guarded(dialogs, [] {}));
        QVERIFY(dialogs.boxes.isEmpty());
        QVERIFY(!guarded(
            dialogs, [] { throw RunTimeError(RunTimeError::DiskFull, QStringLiteral("full")); }));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("61 磁盘已满\nfull")});
        // A std::exception that is not a RunTimeError is shown as 51 together with its what()
        // text.
        QVERIFY(!guarded(dialogs, [] { throw std::runtime_error("bad_alloc"); }));
        QCOMPARE(dialogs.lastText(), QStringLiteral("51 内部错误\nbad_alloc"));
    }

    // docs/errors.md holds the table's rows, in the table's order.
    void documented() {
        // LUMORA_SOURCE_DIR must point at the source tree.
        QFile doc(qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/docs/errors.md"));
        QVERIFY2(doc.open(QIODevice::ReadOnly), qPrintable(doc.fileName()));
        QStringList documented;
        // Only lines starting with "| " and a digit count, which skips the table's header and
        // separator rows.
        for (const QString& line : QString::fromUtf8(doc.readAll()).split(u'\n'))
            if (line.startsWith(QLatin1String("| ")) && line.at(2).isDigit())
                documented << line;
        const QStringList expected = markdownRows();
        // On a mismatch the whole expected table is printed, ready to paste into the document.
        if (documented != expected)
            qWarning().noquote() << "docs/errors.md should list:\n" + expected.join(u'\n');
        QCOMPARE(documented, expected);
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_error_report.moc"
