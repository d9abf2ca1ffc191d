#include "exam_clock.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"

#include <QTimer>
#include <cmath>

namespace lumora {

qint64 durationSeconds(const QString& minutes) {
    bool ok = false;
    const double m = minutes.trimmed().toDouble(&ok);
    if (!ok)
        throw RunTimeError(ErrorNumber::TypeMismatch,
                           QStringLiteral("类型不匹配（时长 \"%1\"）").arg(minutes.left(20)));
    return std::llround(m * 60);
}

ExamClock::ExamClock(ElapsedClock& elapsed, QObject* parent)
    : QObject(parent), elapsed_(elapsed), timer_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("Timer1"));
    // A coarse timer may fire a little early and count no second that time.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &ExamClock::tick);
}

void ExamClock::start() {
    mark_ = elapsed_.elapsedMs();
    decided_.reset(); // the count may have been set anew meanwhile
    timer_->start(TickMs);
}

void ExamClock::stop() {
    timer_->stop();
}

bool ExamClock::running() const {
    return timer_->isActive();
}

QString ExamClock::remainingText(qint64 R) {
    const qint64 left = qMax<qint64>(R, 0);
    return QStringLiteral("离考试结束时间还有：") +
           QStringLiteral("%1").arg(left / 60, 2, 10, QLatin1Char('0')) + QStringLiteral("分钟(") +
           QString::number(left % 60) + QStringLiteral("秒)");
}

void ExamClock::tick() {
    ExamSession& s = ExamSession::instance();
    try {
        const qint64 now = elapsed_.elapsedMs();
        const qint64 seconds = (now - mark_) / 1000;
        if (seconds <= 0)
            return;
        // One durable update: a restarted client goes on from here.
        const qint64 t = s.store().addSeconds(seconds);
        mark_ += seconds * 1000;
        const qint64 L = durationSeconds(s.ExamMinutes);
        Q_EMIT remainingChanged(remainingText(L - t));
        const qint64 before = decided_.value_or(t - seconds);
        decided_ = t;
        decide(before, t);
    } catch (const RunTimeError& e) {
        fail(e);
    }
}

// What the seconds from `before` (excluded) to `t` call for. With one second
// a tick: an upload at every 300th second unless 300 or fewer remain, the
// warning at 300 remaining, time-up past the duration.
void ExamClock::decide(qint64 before, qint64 t) {
    ExamSession& s = ExamSession::instance();
    const qint64 L = durationSeconds(s.ExamMinutes);
    const qint64 R = L - t;
    const bool noUploads = s.CourseStyle == QLatin1String("DuoMeiTi");
    if (t > L) {
        stop();
        reportTimeUp();
        return;
    }
    if (L - before > WarnAt && R <= WarnAt) {
        const QString first = QString(20, QLatin1Char(' ')) +
                              QStringLiteral("离考试结束时间还有5分钟") + QStringLiteral("\n\n");
        if (noUploads || s.CourseStyle == QLatin1String("QiTa")) {
            s.dialogs().notify(first +
                               QStringLiteral("请将相关的操作文件保存后关闭，执行上传试卷菜单！"));
            Q_EMIT warned();
        } else {
            s.dialogs().notify(first +
                               QStringLiteral("程序将自动上传试卷，请注意随时保存并上传。"));
            Q_EMIT warned();
            Q_EMIT uploadDue();
        }
        return;
    }
    if (t / UploadEvery > before / UploadEvery && R > WarnAt && !noUploads)
        Q_EMIT uploadDue();
}

bool ExamClock::checkTimeUp() {
    ExamSession& s = ExamSession::instance();
    qint64 left = 0;
    try {
        const qint64 L = durationSeconds(s.ExamMinutes);
        const qint64 t = s.store().usedSeconds();
        if (t <= L)
            return false;
        left = L - t;
    } catch (const RunTimeError&) {
        return false; // the first tick reports it, as it always has
    }
    stop();
    Q_EMIT remainingChanged(remainingText(left));
    Q_EMIT timeUp();
    return true;
}

void ExamClock::reportTimeUp() {
    // Answering stops first: nothing may be answered while the box is up.
    Q_EMIT timeUp();
    announceTimeUp();
}

void ExamClock::announceTimeUp() {
    ExamSession::instance().dialogs().notify(QStringLiteral(
        "考试时间已到，答题被停止，请点击‘交卷‘菜单进行交卷，经监考教师允许后离开考场"));
}

void ExamClock::fail(const RunTimeError& e) {
    stop();
    reportError(ExamSession::instance().dialogs(), e,
                ErrorReport{.after = QStringLiteral("\n数据错误，请尝试重新登录。")});
    Q_EMIT failed();
}

} // namespace lumora
