// Qt's own texts in Simplified Chinese under a non-Chinese locale: the test
// starts the application object under LANG=C, as a lab account may.
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

using namespace lumora;

Q_DECLARE_METATYPE(lumora::Dialogs::Buttons)
Q_DECLARE_METATYPE(lumora::Dialogs::Answer)

namespace {

// Runs `inspect` on the modal box once it is up, then presses `answer`.
void whenModal(const std::function<void(QWidget*)>& inspect) {
    // A zero timeout fires once the event loop runs again, which is inside the modal loop of the
    // box opened after this call, so the box is already the active modal widget.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed QVERIFY here records the failure and returns from this lambda only, so
        // `inspect` never gets a null widget.
        QVERIFY(modal);
        inspect(modal);
    });
}

// A button's text without its mnemonic, "打开(&O)" read as "打开".
QString plain(QString text) {
    // Strips a trailing mnemonic in parentheses, then any leftover ampersand: "打开(&O)" becomes
    // "打开", "&Open" becomes "Open".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
    return text.remove(mnemonic).remove(u'&');
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << plain(b->text());
    // Sorted so the comparison does not depend on the order the box lays out its buttons; the
    // expected list is sorted the same way before comparing.
    texts.sort();
    return texts;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Guards the premise: the Chinese texts below must come from the application object, not from
    // a Chinese system locale.
    void localeIsNotChinese() { QVERIFY(!QLocale::system().name().startsWith(u"zh")); }

    void messageBoxButtons_data() {
        QTest::addColumn<Dialogs::Buttons>("buttons");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Dialogs::Answer>("answer");
        // Each row gives the button set, its expected plain texts, and the answer the lambda
        // presses, which message() must then return.
        QTest::newRow("ok") << Dialogs::Buttons::Ok << QStringList{"确定"} << Dialogs::Answer::Ok;
        QTest::newRow("ok cancel")
            << Dialogs::Buttons::OkCancel << QStringList{"取消", "确定"} << Dialogs::Answer::Cancel;
        QTest::newRow("yes no") << Dialogs::Buttons::YesNo << QStringList{"否", "是"}
                                << Dialogs::Answer::Yes;
        QTest::newRow("retry cancel") << Dialogs::Buttons::RetryCancel
                                      << QStringList{"取消", "重试"} << Dialogs::Answer::Retry;
    }
    // Through the client's own message box.
    void messageBoxButtons() {
        QFETCH(Dialogs::Buttons, buttons);
        QFETCH(QStringList, texts);
        QFETCH(Dialogs::Answer, answer);
        QStringList seen;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            seen = buttonTexts(box);
            // Any answer other than Ok, Yes or Retry presses Cancel.
            const QMessageBox::StandardButton press =
                answer == Dialogs::Answer::Ok      ? QMessageBox::Ok
                : answer == Dialogs::Answer::Yes   ? QMessageBox::Yes
                : answer == Dialogs::Answer::Retry ? QMessageBox::Retry
                                                   : QMessageBox::Cancel;
            box->button(press)->click();
        });
        QtDialogs qt;
        Dialogs& dialogs = qt;
        // message() blocks in the modal box until the timer's lambda clicks a button, so `seen` is
        // filled by the time it returns.
        QCOMPARE(dialogs.message(QStringLiteral("提示文字"), buttons), answer);
        std::sort(texts.begin(), texts.end());
        QCOMPARE(seen, texts);
    }

    void fileDialogButtons() {
        QFileDialog dialog(nullptr, QStringLiteral("选择"));
        // Only Qt's own widget dialog has a QDialogButtonBox child to inspect; a native dialog
        // would have none.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        QCOMPARE(plain(box->button(QDialogButtonBox::Cancel)->text()), QStringLiteral("取消"));
        QCOMPARE(plain(box->button(QDialogButtonBox::Open)->text()), QStringLiteral("打开"));
    }

    void windowIcon() {
        QVERIFY(!QApplication::windowIcon().isNull());
        // The application's icon must offer a 48×48 size.
        QVERIFY(QApplication::windowIcon().availableSizes().contains(QSize(48, 48)));
    }
};

// The variables are set before the application object exists, since the locale is read when it is
// constructed; LANGUAGE could otherwise name a preferred language ahead of LANG.
int main(int argc, char** argv) {
    // Whatever the account's locale: English here.
    ::setenv("LANG", "C", 1);
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("LANGUAGE");
    // Runs without a display unless a platform was chosen explicitly.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application app(argc, argv);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
