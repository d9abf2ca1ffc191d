/*
 * Drives QLineEdits set up by filterNumberBox through real key clicks and the system clipboard,
 * and calls typedCharacter and numberBoxKeeps directly. Paste rows give the starting text, a
 * selection or cursor, the clipboard text, extra characters to keep and a maximum length, and
 * expect the text and cursor after Ctrl+V. QTEST_MAIN creates a QApplication, which the shown and
 * focused widgets and the clipboard need.
 */
#include "platform/key_events.h"
#include "platform/text_number.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace lumora;

// Number boxes keep their characters however the text arrives; the student
// pastes with the keys, over a selection, past the box's length.
class TestNumberBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paste_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectFrom"); // -1: no selection, cursor at selectLength
        QTest::addColumn<int>("selectLength");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("extras");
        // Rows with 0 accept text of any length shown, up to 13 characters in the address row.
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");

        const QString none;
        QTest::newRow("digits into an empty box") << none << -1 << 0 << QStringLiteral("2301001")
                                                  << none << 0 << QStringLiteral("2301001") << 7;
        // Spaces, dashes, tabs, letters, newline and the full-width zero are dropped, leaving
        // 2,3,0,1,0,0,1 in order.
        QTest::newRow("mixed text keeps its digits")
            << none << -1 << 0 << QStringLiteral(" 23-01\tab 0０01\n") << none << 0
            << QStringLiteral("2301001") << 7;
        // Only 9 from "x9y" goes in at cursor 2: "23" + "9" + "01", with the cursor after it at 3.
        QTest::newRow("inserted at the cursor")
            << QStringLiteral("2301") << -1 << 2 << QStringLiteral("x9y") << none << 0
            << QStringLiteral("23901") << 3;
        // The selection from 2 of length 3 covers "010"; "号77" gives "77", so "23" + "77" + "01" =
        // "237701", cursor 4.
        QTest::newRow("over a selection")
            << QStringLiteral("2301001") << 2 << 3 << QStringLiteral("号77") << none << 0
            << QStringLiteral("237701") << 4;
        QTest::newRow("over the whole text")
            << QStringLiteral("2301001") << 0 << 7 << QStringLiteral("2302003") << none << 0
            << QStringLiteral("2302003") << 7;
        QTest::newRow("address keeps its dots")
            << none << -1 << 0 << QStringLiteral(" 192.168.1.5 :21") << QStringLiteral(".") << 0
            << QStringLiteral("192.168.1.521") << 13;
        // "230" with a limit of 7 leaves room for 4 digits: of 100199 only "1001" goes in, giving
        // "2301001", cursor 7.
        QTest::newRow("past the length at the end")
            << QStringLiteral("230") << -1 << 3 << QStringLiteral("1-0-0-1-9-9") << none << 7
            << QStringLiteral("2301001") << 7;
        // "2301" with a limit of 6 leaves room for 2: "98" is inserted at 2 and "01" after the
        // cursor is kept, giving "239801", cursor 4.
        QTest::newRow("past the length in the middle keeps the text after")
            << QStringLiteral("2301") << -1 << 2 << QStringLiteral("98765") << none << 6
            << QStringLiteral("239801") << 4;
        // At cursor 0 of "01" with a limit of 4, only "23" fits, before the old text.
        QTest::newRow("past the length at the start")
            << QStringLiteral("01") << -1 << 0 << QStringLiteral("23456") << none << 4
            << QStringLiteral("2301") << 2;
        // A paste with no digits leaves both text and cursor as they were.
        QTest::newRow("nothing but letters changes nothing")
            << QStringLiteral("23") << -1 << 2 << QStringLiteral("abc") << none << 0
            << QStringLiteral("23") << 2;
    }

    void paste() {
        QFETCH(QString, before);
        QFETCH(int, selectFrom);
        QFETCH(int, selectLength);
        QFETCH(QString, clipboard);
        QFETCH(QString, extras);
        QFETCH(int, maxLength);
        QFETCH(QString, after);
        QFETCH(int, cursor);

        QLineEdit box;
        filterNumberBox(&box, extras, maxLength);
        box.setText(before);
        // Shown and focused, the box takes the key clicks as it would from the student.
        box.show();
        box.setFocus();
        if (selectFrom >= 0)
            box.setSelection(selectFrom, selectLength);
        else
            box.setCursorPosition(selectLength);
        // This overwrites the system clipboard for the rest of the run.
        QGuiApplication::clipboard()->setText(clipboard);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), after);
        QCOMPARE(box.cursorPosition(), cursor);
    }

    // Ctrl+A then Ctrl+V replaces the whole number; typing at the length
    // adds nothing, and typed letters are dropped by the same rule.
    void selectAllAndTyping() {
        // Typing "12a345678" with a limit of 7 drops the letter and stops after seven digits; then
        // only the digits of "学号 2302003" replace the selected text.
        QLineEdit box;
        filterNumberBox(&box, {}, 7);
        box.show();
        box.setFocus();
        QTest::keyClicks(&box, QStringLiteral("12a345678"));
        QCOMPARE(box.text(), QStringLiteral("1234567"));
        QGuiApplication::clipboard()->setText(QStringLiteral("学号 2302003"));
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box.selectedText(), QStringLiteral("1234567"));
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.text(), QStringLiteral("2302003"));
    }

    // What reaches a box's key filter: typed characters, not shortcuts,
    // whatever text the window system gives them.
    void typedKeys_data() {
        // Each row builds one key event; typed -1 means typedCharacter returns no value.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("typed"); // -1: none
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << QStringLiteral("7") << int('7');
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << QStringLiteral("a") << int('a');
        QTest::newRow("keypad digit")
            << int(Qt::Key_1) << int(Qt::KeypadModifier) << QStringLiteral("1") << int('1');
        // Backspace comes through as character 8, while Return, arrows and Ctrl shortcuts do not.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << QStringLiteral("\b") << 8;
        // Ctrl+V is refused whether the window system gives its text as control character 0x16 or
        // as the letter v.
        QTest::newRow("ctrl+v as a control character")
            << int(Qt::Key_V) << int(Qt::ControlModifier) << QStringLiteral("\x16") << -1;
        QTest::newRow("ctrl+v as its letter")
            << int(Qt::Key_V) << int(Qt::ControlModifier) << QStringLiteral("v") << -1;
        QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << QStringLiteral("a")
                                << -1;
        QTest::newRow("arrow") << int(Qt::Key_Left) << 0 << QString() << -1;
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << QStringLiteral("\r") << -1;
    }
    void typedKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, typed);
        // The event is built directly; no widget is involved.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        const std::optional<QChar> c = typedCharacter(event);
        QCOMPARE(c ? int(c->unicode()) : -1, typed);
    }

    void keeps() {
        // Only ASCII digits are kept by default; a dot only when passed as an extra; the
        // full-width digit and character 8 are not.
        QVERIFY(numberBoxKeeps(u'0') && numberBoxKeeps(u'9'));
        QVERIFY(!numberBoxKeeps(u'.') && numberBoxKeeps(u'.', u"."));
        QVERIFY(!numberBoxKeeps(QChar(0xFF11))); // full-width digit one
        QVERIFY(!numberBoxKeeps(QChar(8)));
    }
};

QTEST_MAIN(TestNumberBox)
#include "tst_number_box.moc"
