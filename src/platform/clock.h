#pragma once

#include <QDateTime>
#include <QElapsedTimer>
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

// Time that passes while the program runs, in milliseconds from a start of
// its own; it never goes back, whatever the date and time are set to.
class ElapsedClock {
public:
    virtual ~ElapsedClock() = default;
    virtual qint64 elapsedMs() const = 0;
};

class SteadyElapsedClock : public ElapsedClock {
public:
    SteadyElapsedClock() { timer_.start(); }
    qint64 elapsedMs() const override { return timer_.elapsed(); }

private:
    QElapsedTimer timer_;
};

// Moves only when told to (tests).
class ManualElapsedClock : public ElapsedClock {
public:
    qint64 elapsedMs() const override { return ms_; }
    void advance(qint64 ms) { ms_ += ms; }

private:
    qint64 ms_ = 0;
};

// ISO text for storing date-times so that ordering by them is chronological.
QString isoDateTime(const QDateTime& t);

} // namespace lumora
