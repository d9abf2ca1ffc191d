/*
 * Translates errno values into the client's error numbers and builds RunTimeError exceptions whose
 * description carries the system's own text for the error, prefixed by the subject when one is
 * given.
 */
#include "run_time_error.h"

#include <cerrno>
#include <cstring>

namespace lumora {

// Several errno values share one number: ENOENT and ENOTDIR both give FileNotFound. Any value not
// listed gives FileAccess.
int numberForErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return RunTimeError::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return RunTimeError::PermissionDenied;
    case EIO:
        return RunTimeError::DeviceIo;
    case ENOSPC:
    case EDQUOT:
        return RunTimeError::DiskFull;
    case EBUSY:
    case ETXTBSY:
        return RunTimeError::FileInUse;
    case ENAMETOOLONG:
    case EINVAL:
        return RunTimeError::BadFileName;
    case ENXIO:
    case ENODEV:
        return RunTimeError::DeviceUnavailable;
    default:
        // Not a disk fault: a neutral number whose description says what it is.
        return RunTimeError::FileAccess;
    }
}

RunTimeError errnoError(int err, const QString& what) {
    const QString cause = QString::fromLocal8Bit(std::strerror(err));
    // With what "/x" and ENOENT, the description is "/x: " followed by strerror's text. An empty
    // what leaves strerror's text alone.
    return RunTimeError(numberForErrno(err),
                        what.isEmpty() ? cause : QStringLiteral("%1: %2").arg(what, cause));
}

} // namespace lumora
