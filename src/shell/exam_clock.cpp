// The exam clock of the main window: the persistent count of answering
// seconds, the remaining time, the periodic uploads, the five-minute warning
// and the answer stop at time-up.
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "session/recordset_use.h"
#include "shell/frmMain.h"

#include <QScopeGuard>
#include <QTimer>
#include <cmath>

namespace lumora {
namespace {

constexpr qint64 UploadEvery = 300;
constexpr qint64 WarnAt = 300;
constexpr int TypeMismatch = 13;

// The duration in seconds; a duration that is not a number is a bad stored value.
qint64 durationSeconds(const QString& minutes) {
    bool ok = false;
    const double m = minutes.trimmed().toDouble(&ok);
    if (!ok)
        throw RunTimeError(TypeMismatch,
                           QStringLiteral("类型不匹配（时长 \"%1\"）").arg(minutes.left(20)));
    return std::llround(m * 60);
}

} // namespace

QString frmMain::remainingText(qint64 R) {
    const qint64 minutes = R / 60; // truncates toward zero, as integer division does
    const QString mm = QStringLiteral("%1%2")
                           .arg(minutes < 0 ? QStringLiteral("-") : QString())
                           .arg(std::llabs(minutes), 2, 10, QLatin1Char('0'));
    return QStringLiteral("离考试结束时间还有：") + mm + QStringLiteral("分钟(") +
           QString::number(R % 60) + QStringLiteral("秒)");
}

void frmMain::Timer1_Timer() {
    // A tick's box or upload lets events run; a tick meanwhile would run
    // inside it.
    if (ticking_)
        return;
    ticking_ = true;
    const auto done = qScopeGuard([this] { ticking_ = false; });
    try {
        tick();
    } catch (const RunTimeError& e) {
        Timer1->stop();
        ExamSession::instance().dialogs().message(QString::number(e.number()) + QLatin1Char(' ') +
                                                  e.description() + QLatin1Char('\n') +
                                                  QStringLiteral("数据错误，请尝试重新登录。"));
        EndProgram();
    }
}

void frmMain::tick() {
    ExamSession& s = ExamSession::instance();
    // One durable update a second: a restarted client goes on from here.
    qint64 t = 0;
    {
        Recordset& rs = s.SharedRecordset();
        const RecordsetUse use(rs);
        rs.open(QStringLiteral("Select * From ExamInfo"));
        const QVariant stored = rs.value(QStringLiteral("累计时间"));
        bool ok = false;
        const qint64 before = stored.toLongLong(&ok);
        if (stored.isNull() || !ok)
            throw RunTimeError(TypeMismatch, QStringLiteral("类型不匹配（累计时间）"));
        t = before + 1;
        rs.setValue(QStringLiteral("累计时间"), t);
        rs.update();
        rs.close();
    }
    const qint64 L = durationSeconds(s.ExamMinutes);
    const qint64 R = L - t;
    setPanelText(2, remainingText(R));

    const bool noUploads = s.CourseStyle == QLatin1String("DuoMeiTi");
    if (t % UploadEvery == 0 && R > WarnAt) {
        // An upload already under way refuses this one silently and sends
        // the paper anyway.
        if (!noUploads) {
            SilentUpload = true;
            upload();
        }
        return;
    }
    if (R == WarnAt) {
        const QString first = QString(20, QLatin1Char(' ')) +
                              QStringLiteral("离考试结束时间还有5分钟") + QStringLiteral("\n\n");
        if (noUploads || s.CourseStyle == QLatin1String("QiTa")) {
            s.dialogs().message(first +
                                QStringLiteral("请将相关的操作文件保存后关闭，执行上传试卷菜单！"));
        } else {
            s.dialogs().message(first +
                                QStringLiteral("程序将自动上传试卷，请注意随时保存并上传。"));
            SilentUpload = true;
            upload();
        }
        return;
    }
    if (t > L)
        timeUp();
}

void frmMain::timeUp() {
    Timer1->stop();
    ExamSession::instance().dialogs().message(QStringLiteral(
        "考试时间已到，答题被停止，请点击‘交卷‘菜单进行交卷，经监考教师允许后离开考场"));
    stopAnswering(false);
}

} // namespace lumora
