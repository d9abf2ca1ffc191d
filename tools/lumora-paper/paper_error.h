#pragma once

#include <QString>
#include <exception>

namespace lumora::paper {

// A malformed description or a paper folder that cannot be written; the
// message names the field and the question where there is one.
class PaperError : public std::exception {
public:
    explicit PaperError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;
};

} // namespace lumora::paper
