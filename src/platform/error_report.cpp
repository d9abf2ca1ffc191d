/*
 * Turns error numbers into the Chinese texts of the client's boxes from one table, with general
 * rows under ErrorRoutine::Any and rows that override them for a single routine. findErrorText()
 * looks a row up, errorCause() builds the cause line from a number's general text and a detail,
 * and errorMessage() picks a routine row's shape or falls back to the cause line. reportError()
 * shows that text through Dialogs, and guarded() wraps event handlers so any RunTimeError or
 * std::exception they throw ends in such a box.
 */
#include "error_report.h"

#include "run_time_error.h"

namespace lumora {
namespace {

using R = ErrorRoutine;
using S = ErrorShape;
using B = Dialogs::Buttons;
using E = RunTimeError;
using N = ErrorNumber;

// Every number the client raises has one general text; the routine rows
// keep the texts each routine has always shown.
constexpr ErrorText kTable[] = {
    {R::Any, N::InvalidCall, u"无效的过程调用或参数"},
    {R::Any, N::OutOfMemory, u"内存不足"},
    {R::Any, N::NotEnoughMemory, u"可用内存不足"},
    {R::Any, N::TypeMismatch, u"类型不匹配"},
    {R::Any, E::FileInUse, u"文件正被另一个程序使用"},
    {R::Any, E::InternalError, u"内部错误"},
    {R::Any, E::BadFileName, u"文件名或文件号错误"},
    {R::Any, E::FileNotFound, u"文件未找到"},
    {R::Any, E::DeviceIo, u"设备输入/输出错误"},
    {R::Any, E::DiskFull, u"磁盘已满"},
    {R::Any, E::DeviceUnavailable, u"设备不可用"},
    {R::Any, E::PermissionDenied, u"没有权限"},
    {R::Any, E::DiskNotReady, u"磁盘未准备好"},
    {R::Any, E::FileAccess, u"路径/文件访问错误"},
    {R::Any, N::NullUse, u"无效使用 Null"},
    {R::Any, N::InvalidPicture, u"图片无效"},
    {R::Any, N::NoCurrentRecord, u"无当前记录"},
    {R::Any, E::DbFileNotFound, u"找不到数据库文件"},
    {R::Any, N::DbReadOnly, u"不能更新。数据库或对象为只读"},
    {R::Any, E::DbDiskError, u"磁盘或网络错误"},
    {R::Any, E::DbCorrupt, u"数据库已损坏"},
    {R::Any, E::DbCannotOpen, u"数据库引擎不能打开文件"},
    {R::Any, N::DbNoTable, u"找不到输入表"},
    {R::Any, E::DbOther, u"数据库操作失败"},
    {R::Any, E::DbLocked, u"数据库被锁定"},
    {R::Any, N::ItemNotFound, u"在对应所需名称或序数的集合中，未找到项目"},
    {R::Any, N::DbBadFormat, u"外部文件的格式不对"},
    {R::Any, N::ObjectClosed, u"对象关闭时，不允许操作"},
    {R::Any, E::TransferCannotConnect, u"不能连接到服务器"},
    {R::Any, N::InetTimeout, u"连接服务器超时"},
    {R::Any, N::InetRefused, u"服务器拒绝了命令"},
    {R::Any, N::InetInternalError, u"传输内部错误"},
    {R::Any, N::InetNameNotResolved, u"找不到服务器的地址"},
    {R::Any, N::InetLoginRefused, u"服务器拒绝登录"},
    {R::Any, N::InetCannotConnect, u"无法与服务器建立连接"},
    {R::Any, N::InetConnectionDropped, u"与服务器的连接已断开"},
    {R::Any, E::TransferStillExecuting, u"上一次传输仍在进行"},

    {R::Startup, E::BadFileName, u"错误的文件号!"},
    {R::Startup, E::DeviceIo, u"磁盘坏，无法读磁盘!"},
    {R::Startup, E::PermissionDenied, u"磁盘写保护!"},
    {R::Startup, E::DbDiskError, u"磁盘写保护!"},
    {R::Startup, E::DiskNotReady, u"驱动器未准备好!"},
    {R::Startup, E::DeviceUnavailable, u"", S::Silent},

    {R::Login, E::PermissionDenied, u"磁盘写保护!", S::Alone},
    {R::Login, E::DbDiskError, u"磁盘写保护!", S::Alone},
    {R::Login, E::DiskNotReady, u"驱动器未准备好!", S::Alone},
    {R::Login, E::DeviceIo, u"磁盘坏!", S::Alone},
    {R::Login, E::DeviceUnavailable, u"", S::Silent},

    {R::Packing, N::TypeMismatch, u"文件不存在!"},
    {R::Packing, E::DbFileNotFound, u"文件不存在!"},
    {R::Packing, E::BadFileName, u"错误的文件号!"},
    {R::Packing, E::DeviceIo, u"无法读磁盘!"},
    {R::Packing, N::NotEnoughMemory, u"无法读磁盘!"},
    {R::Packing, E::DiskNotReady, u"驱动器未准备好!"},
    {R::Packing, E::DiskFull, u"磁盘已满，无法打包试卷！请联系监考老师。"},

    {R::Upload, E::FileNotFound, u"文件不存在!"},
    {R::Upload, E::DbFileNotFound, u"文件不存在!"},
    {R::Upload, E::DiskNotReady, u"驱动器未准备好!", S::WithCause, B::RetryCancel},
    {R::Upload, E::BadFileName, u"无法读磁盘!", S::WithCause, B::RetryCancel},
    {R::Upload, E::PermissionDenied, u"磁盘写保护或文件只读!", S::WithCause, B::RetryCancel},
    {R::Upload, E::DbDiskError, u"磁盘写保护或文件只读!", S::WithCause, B::RetryCancel},

    {R::Answer, E::DiskNotReady, u"驱动器未准备好!", S::Alone},
    {R::Answer, E::BadFileName, u"驱动器未准备好!", S::Alone},
    {R::Answer, E::PermissionDenied, u"磁盘写保护!", S::Alone},
    {R::Answer, E::DbCannotOpen, u"磁盘写保护!", S::Alone},

    {R::ResultFile, E::FileAccess, u"所选的不是普通文件，不能作为结果文件保存！请重新选择。"},
};

} // namespace

// A span over static storage, so it and any row pointer stay valid for the whole run.
std::span<const ErrorText> errorTable() {
    return kTable;
}

// A linear scan in table order; the first row matching both routine and number wins.
const ErrorText* findErrorText(ErrorRoutine routine, int number) {
    for (const ErrorText& row : kTable)
        if (row.routine == routine && row.number == number)
            return &row;
    return nullptr;
}

QString errorName(int number) {
    // Only general rows are consulted here, never a routine's own text.
    const ErrorText* row = findErrorText(ErrorRoutine::Any, number);
    return row ? QString::fromUtf16(row->text) : QString();
}

QString errorCause(int number, const QString& detail) {
    const QString name = errorName(number);
    QString line = QString::number(number);
    // A detail the client wrote itself is Chinese already and says more.
    if (name.isEmpty() || (!detail.isEmpty() && detail.front().script() == QChar::Script_Han))
        return detail.isEmpty() ? line : line + u' ' + detail;
    line += u' ' + name;
    return detail.isEmpty() ? line : line + u'\n' + detail;
}

QString errorCause(const RunTimeError& e) {
    return errorCause(e.number(), e.description());
}

QString errorMessage(const RunTimeError& e, const ErrorReport& how) {
    // With routine Any the table is skipped, so only the general cause line with before and after
    // is used.
    const ErrorText* row =
        how.routine == ErrorRoutine::Any ? nullptr : findErrorText(how.routine, e.number());
    if (!row)
        return how.before + errorCause(e) + how.after;
    switch (row->shape) {
    case ErrorShape::Silent:
        return QString();
    case ErrorShape::Alone:
        return QString::fromUtf16(row->text);
    case ErrorShape::WithCause:
        break;
    }
    // WithCause, for example Upload with DiskNotReady: the routine's text, a newline, then the
    // full cause line.
    return QString::fromUtf16(row->text) + u'\n' + errorCause(e);
}

Dialogs::Answer reportError(Dialogs& dialogs, const RunTimeError& e, const ErrorReport& how) {
    const ErrorText* row =
        how.routine == ErrorRoutine::Any ? nullptr : findErrorText(how.routine, e.number());
    // A silent row shows no box and reports Ok, so the caller goes on as if the error had been
    // acknowledged.
    if (row && row->shape == ErrorShape::Silent)
        return Dialogs::Answer::Ok;
    const QString text = errorMessage(e, how);
    // A routine row takes its buttons from the row and uses the hint title; how.buttons and
    // how.hintTitle are ignored, while how.icon still applies.
    if (row)
        return dialogs.hint(text, row->buttons, how.icon);
    return dialogs.message(text, how.buttons, how.icon,
                           how.hintTitle ? Dialogs::hintTitle() : QString());
}

// True only when the handler returns normally. A RunTimeError is reported with the default
// ErrorReport, and any other std::exception becomes InternalError with what() decoded as local
// 8-bit text. Exceptions of other types are not caught here.
bool guarded(Dialogs& dialogs, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const RunTimeError& e) {
        reportError(dialogs, e);
    } catch (const std::exception& e) {
        reportError(dialogs,
                    RunTimeError(RunTimeError::InternalError, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

} // namespace lumora
