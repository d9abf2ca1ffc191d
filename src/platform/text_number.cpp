/*
 * Filters number-box text down to ASCII digits plus given extra characters, and reads the leading
 * number of a text. The validator runs keepNumberCharacters on each change it checks and rewrites
 * the text and cursor in place. leadingNumber scans a sign, digits and one dot, then converts that
 * span.
 */
#include "text_number.h"

#include <QLineEdit>
#include <QValidator>

namespace lumora {
namespace {

class NumberBoxValidator : public QValidator {
public:
    NumberBoxValidator(QObject* parent, QStringView extras, int maxLength)
        : QValidator(parent), extras_(extras.toString()), maxLength_(maxLength) {}

    // The input has already been cut to the kept characters, so nothing is left to reject and the
    // answer is always Acceptable.
    State validate(QString& input, int& pos) const override {
        keepNumberCharacters(input, pos, extras_, maxLength_);
        return Acceptable;
    }

private:
    QString extras_;
    int maxLength_;
};

} // namespace

double leadingNumber(const QString& text) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    // Only ASCII digits count, so digits of other scripts end the number, and so does an exponent:
    // "1e3" reads as 1.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128)
            ++i;
    }
    bool ok = false;
    // An empty or sign-only span fails to convert and gives 0. For "  +5x" the leading spaces are
    // skipped and "+5" is read, giving 5.
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0.0;
}

bool numberBoxKeeps(QChar c, QStringView extras) {
    return (c >= u'0' && c <= u'9') || extras.contains(c);
}

void keepNumberCharacters(QString& text, int& cursor, QStringView extras, int maxLength) {
    QString kept;
    int before = 0; // kept characters left of the cursor
    for (int i = 0; i < text.size(); ++i) {
        if (!numberBoxKeeps(text.at(i), extras))
            continue;
        kept += text.at(i);
        if (i < cursor)
            ++before;
    }
    // Example: "567" pasted after "1234" with the cursor at 7 and a limit of 5 gives an excess of
    // 2 and from 5, so the text becomes "12345" and the cursor 5.
    if (maxLength > 0 && kept.size() > maxLength) {
        const int excess = int(kept.size()) - maxLength;
        // What came in ends at the cursor; at the very start there is
        // nothing before it to drop, so the end goes instead.
        const int from = before >= excess ? before - excess : maxLength;
        kept.remove(from, excess);
        before = before >= excess ? before - excess : before;
    }
    text = kept;
    cursor = before;
}

void filterNumberBox(QLineEdit* box, QStringView extras, int maxLength) {
    box->setValidator(new NumberBoxValidator(box, extras, maxLength));
}

} // namespace lumora
