#pragma once

#include <QString>
#include <exception>

namespace lumora {

// A failure with the client's error number and a description; handlers pick
// their message by number.
class RunTimeError : public std::exception {
public:
    RunTimeError(int number, QString description)
        : number_(number), description_(std::move(description)), what_(description_.toUtf8()) {}

    int number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

    // Well-known numbers.
    static constexpr int FileInUse = 32;
    static constexpr int InternalError = 51;
    static constexpr int BadFileName = 52;
    static constexpr int FileNotFound = 53;
    static constexpr int DeviceIo = 57;
    static constexpr int DiskFull = 61;
    static constexpr int DeviceUnavailable = 68;
    static constexpr int PermissionDenied = 70;
    static constexpr int DiskNotReady = 71;
    static constexpr int FileAccess = 75;
    static constexpr int DbFileNotFound = 3024;
    static constexpr int DbDiskError = 3043;
    static constexpr int DbCorrupt = 3049;
    static constexpr int DbCannotOpen = 3051;
    static constexpr int DbLocked = 3260;
    static constexpr int DbOther = 3146;
    static constexpr int TransferCannotConnect = 35754;
    static constexpr int TransferStillExecuting = 35764;

private:
    int number_;
    QString description_;
    QByteArray what_;
};

// The client's number for an errno value.
int numberForErrno(int err);

// Error from errno, with `what` (usually a path) named in the description.
RunTimeError errnoError(int err, const QString& what);

} // namespace lumora
