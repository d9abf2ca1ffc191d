#pragma once

#include <QDateTime>
#include <optional>

namespace lumora {

// The current date and time; tests fix it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // Texts in the locale's short format, as notices and captions show them.
    QString dateTimeText() const;
    QString timeText() const;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still at a set time, or follows the system clock
// until one is set.
class SettableClock : public Clock {
public:
    QDateTime now() const override { return fixed_ ? *fixed_ : QDateTime::currentDateTime(); }
    void set(const QDateTime& t) { fixed_ = t; }

private:
    std::optional<QDateTime> fixed_;
};

// ISO text for storing date-times so that ordering by them is chronological.
QString isoDateTime(const QDateTime& t);

} // namespace lumora
