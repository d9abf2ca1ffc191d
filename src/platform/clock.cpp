/*
 * Formats a Clock's time with the default locale, and produces date-time text at second precision
 * that sorts in time order.
 */
#include "clock.h"

#include <QLocale>

namespace lumora {

QString Clock::dateTimeText() const {
    return QLocale().toString(now(), QLocale::ShortFormat);
}

QString Clock::timeText() const {
    return QLocale().toString(now().time(), QStringLiteral("HH:mm:ss"));
}

QString isoDateTime(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace lumora
