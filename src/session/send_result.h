#pragma once

#include <QString>

namespace lumora {

// How one send to the exam server ended (the login notice, an upload, the
// submission): delivered once, by a signal, to whoever asked for it.
struct SendResult {
    bool confirmed = false; // the server holds the file under its final name
    QString receipt;        // the receipt code of a confirmed paper; empty otherwise
    int errorNumber = 0;    // the failure's number; 0 when confirmed or nothing was sent
    QString cause;          // the failure in the student's words; empty when confirmed
};

} // namespace lumora
