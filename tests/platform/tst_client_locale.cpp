/*
 * Checks that Application makes the default locale Chinese, China, even though the environment
 * asks for English. main forces LC_ALL and LANG to en_US before constructing Application, so only
 * Application's own setting can make the default Chinese. The offscreen platform lets a
 * QFileDialog be built without a display.
 */
#include "platform/application.h"

#include <QDate>
#include <QFileDialog>
#include <QLocale>
#include <QTest>

using namespace lumora;

// The client speaks Chinese whatever the workstation's LANG: dates, numbers
// and the file dialog.
class TestClientLocale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chineseWhateverLang() {
        // A check only while the system says something else.
        QCOMPARE(QLocale::system().language(), QLocale::English);
        const QLocale l;
        QCOMPARE(l.language(), QLocale::Chinese);
        QCOMPARE(l.territory(), QLocale::China);
        QCOMPARE(l.toString(QDate(2026, 12, 13), QLocale::LongFormat),
                 QStringLiteral("2026年12月13日星期日"));
        QCOMPARE(l.monthName(12), QStringLiteral("十二月"));
        QCOMPARE(l.toString(1234567.5, 'f', 1), QStringLiteral("1,234,567.5"));
    }

    void fileDialogInChinese() {
        QFileDialog dialog;
        // The Qt dialog, not a native one, is the one whose locale can be read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.locale().language(), QLocale::Chinese);
    }
};

int main(int argc, char** argv) {
    // These must be set before Application exists, because the system locale is read from them.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    TestClientLocale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_client_locale.moc"
