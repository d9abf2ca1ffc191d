#include "exam_startup.h"

#include <algorithm>

#include "platform/error_report.h"
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "session/exam_session.h"
#include "transfer/paper_upload_core.h"

namespace lumora {
namespace {

// A text field of ExamInfo; a Null is an error, as reading it into text would be.
QString required(const std::optional<QString>& value, const char* column) {
    if (!value)
        throw RunTimeError(
            ErrorNumber::NullUse,
            QStringLiteral("无效使用 Null（ExamInfo.%1）").arg(QString::fromUtf8(column)));
    return *value;
}

} // namespace

bool serverAddressUnset(const std::optional<QString>& stored) {
    if (!stored)
        return true;
    for (const QChar c : stored->trimmed())
        if (c != u'0' && c != u'.' && c != u':')
            return false;
    return true; // empty, "0", "0.0.0.0", "::"
}

void ExamStartup::run(const QString& programFolder, Result& result) {
    ExamSession& s = ExamSession::instance();
    const ExamLayout layout = ExamLayout::forProgramFolder(programFolder);
    s.AppPath = layout.appPath;
    s.DbfPath = layout.dbfPath();
    s.DataPath = layout.dataPath();
    s.ArchiveRoot = rootFolder();
    // The workstation as the notices and the upload's names give it.
    s.LocalMAC = s.identity().macAddress();
    s.LocalHostName = s.identity().hostName();
    // A result file's copy cut off by a crash would go into every upload.
    removeTemporaryCopies(layout.dbfPath());
    // An upload cut off by a crash leaves its staging folder, as large as
    // the paper, until the next upload.
    PaperArchive::removeLeftStaging(s.ArchiveRoot);

    s.ConnString = layout.databaseFile();
    // One connection holds the paper's lock: a former one lets go first.
    s.ExamDatabase.reset();
    s.ExamDatabase = openPaper(s.ConnString);
    ExamStore store = s.store();

    // Only an address that was never set is replaced: a host name or an
    // IPv6 address names the server as well as a dotted one.
    const bool unset = serverAddressUnset(store.parameters().serverAddress);
    store.stampStart(s.clock().now(),
                     unset ? std::optional<QString>(s.identity().localIp()) : std::nullopt);
    const ExamParameters p = store.parameters();
    s.ServerIP = required(p.serverAddress, "SeverIp");
    s.UnitName = required(p.unitName, "DanWei").trimmed();
    s.CourseName = required(p.courseName, "CourseName").trimmed();
    s.CourseStyle = required(p.courseStyle, "CourseStyle");
    s.SittingName = required(p.term, "XueQi").trimmed() + QStringLiteral("第") +
                    required(p.sitting, "ChangCi").trimmed() + QStringLiteral("场");
    s.ExamMinutes = required(p.minutes, "时长");
    result.parameters =
        Parameters{QLatin1Char('\n') + s.UnitName + QLatin1Char('\n') + s.CourseName, s.SittingName,
                   s.ServerIP, s.ExamMinutes,
                   QDateTime::fromString(required(p.examDate, "考试日期").trimmed(),
                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"))};

    // Newest first, each followed by a comma; joined once, not re-copied per class.
    QStringList classes = store.teachingClasses();
    std::reverse(classes.begin(), classes.end());
    result.classes =
        classes.isEmpty() ? QString() : classes.join(QLatin1Char(',')) + QLatin1Char(',');

    s.singleChoiceCount = s.multipleChoiceCount = s.fillInCount = s.trueFalseCount = 0;
    s.shortAnswerCount = s.officeCount = s.programmingCount = s.designCount = 0;
    Types types;
    const std::tuple<QString, TypeBox*, qint16 ExamSession::*> objective[] = {
        {tables::DXT, &types.single, &ExamSession::singleChoiceCount},
        {tables::DUOXT, &types.multiple, &ExamSession::multipleChoiceCount},
        {tables::TKT, &types.fillIn, &ExamSession::fillInCount},
        {tables::PDT, &types.trueFalse, &ExamSession::trueFalseCount},
    };
    const std::pair<QString, qint16 ExamSession::*> practical[] = {
        {tables::JianDa, &ExamSession::shortAnswerCount},
        {tables::OFFICE, &ExamSession::officeCount},
        {tables::ChengXuSJ, &ExamSession::programmingCount},
        {tables::SheJiCZ, &ExamSession::designCount},
    };
    for (const QuestionStyleRow& row : store.questionStyles()) {
        for (const auto& [name, box, num] : objective) {
            if (name != row.name)
                continue;
            box->count = row.count.toString();
            box->ticked = row.enabled;
            s.*num = row.enabled ? row.number() : qint16(0);
        }
        for (const auto& [name, num] : practical) {
            if (name != row.name)
                continue;
            // Every practical count is added up, whether its type is in the paper or not.
            types.practicalTotal = QString::number(
                qint64(types.practicalTotal ? types.practicalTotal->toLongLong() : 0) +
                row.count.toLongLong());
            s.*num = row.enabled ? row.number() : qint16(0);
        }
    }
    const qint16 practicalSum =
        qint16(s.shortAnswerCount + s.officeCount + s.programmingCount + s.designCount);
    types.practicalTicked = practicalSum != 0;
    result.types = types;
}

std::unique_ptr<Database> ExamStartup::openPaper(const QString& databaseFile) {
    // Write-ahead log under an exclusive lock: about one sync per answer, and
    // no other program writes the paper while the client runs.
    return Database::openExclusive(databaseFile, settings::databaseKey());
}

void ExamStartup::report(const RunTimeError& e) {
    reportError(ExamSession::instance().dialogs(), e,
                ErrorReport{.routine = ErrorRoutine::Startup});
}

} // namespace lumora
