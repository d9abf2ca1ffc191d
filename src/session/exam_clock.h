#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QTimer;

namespace lumora {

class RunTimeError;

class ElapsedClock;

// The exam clock: counts the answering time in whole seconds into
// ExamInfo.累计时间 while the program runs, and decides the periodic
// uploads, the five-minute warning and time-up from the stored count and the
// duration. Each tick adds the whole seconds that passed on `elapsed` since
// the last counted one, so a box or a slow upload or disk delays the count
// but loses none of it; time while the clock is stopped (or the program
// does not run) is not counted.
class ExamClock : public QObject {
    Q_OBJECT
public:
    static constexpr int TickMs = 1000;
    static constexpr qint64 UploadEvery = 300;
    static constexpr qint64 WarnAt = 300;

    explicit ExamClock(ElapsedClock& elapsed, QObject* parent = nullptr);

    // The one-second timer (the main window's Timer1).
    QTimer* timer() const { return timer_; }
    // Counts from now on; what passed before is not counted.
    void start();
    void stop();
    bool running() const;

    // One tick: the count, the remaining time, and what the seconds counted
    // call for. Nothing it starts waits (its boxes do not, nor does an
    // upload), so no tick runs inside another.
    void tick();
    // At load, before any answer: true when the time is already up (then
    // the remaining time and timeUp(); the clock stays stopped; the box is
    // left to announceTimeUp(), once the window it belongs to is shown). A
    // count or duration that cannot be read is left to the first tick.
    bool checkTimeUp();
    // The time-up box.
    void announceTimeUp();

    // Panel 2 for R seconds remaining, never below nothing left:
    // 离考试结束时间还有：12分钟(34秒).
    static QString remainingText(qint64 R);

Q_SIGNALS:
    void remainingChanged(const QString& text);
    // A silent upload of the paper is due.
    void uploadDue();
    // Five minutes or less remain (the box has been shown).
    void warned();
    // Answering must stop now (before the time-up box shows).
    void timeUp();
    // The count could not be read or written; the box has been shown.
    void failed();

private:
    void decide(qint64 before, qint64 t);
    void reportTimeUp();
    void fail(const RunTimeError& e);

    ElapsedClock& elapsed_;
    QTimer* timer_;
    qint64 mark_ = 0;               // elapsed time of the last counted second
    std::optional<qint64> decided_; // the count decisions have been made up to
};

// The duration in seconds from 时长 in minutes; 13 when it is not a number.
qint64 durationSeconds(const QString& minutes);

} // namespace lumora
