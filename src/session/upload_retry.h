#pragma once

#include <QtGlobal>
#include <optional>

namespace lumora {

class ElapsedClock;

// When a failed automatic upload is tried again: 15 s after the first
// failure, 30 s after the second, then every 60 s, until one is confirmed.
// The next regular upload, a manual one and the submission each end the
// catch-up (they send the paper themselves). Time is the monotonic
// `elapsed`, so setting the date neither hastens nor delays a try.
class UploadRetry {
public:
    explicit UploadRetry(const ElapsedClock& elapsed) : elapsed_(elapsed) {}

    // The delay before the try that follows the `failures`-th failure in a row.
    static qint64 delayMs(int failures);

    // An automatic upload (a regular one or a try) failed now.
    void failed();
    // An upload was confirmed, the regular one is due, or the student
    // uploaded or submitted: no try is pending.
    void reset();

    // True when a try is due now; never while an upload runs.
    bool due(bool uploadRunning) const;
    // Elapsed time of the next try; none when nothing is pending.
    std::optional<qint64> nextAtMs() const { return nextAt_; }
    int failures() const { return failures_; }

private:
    const ElapsedClock& elapsed_;
    int failures_ = 0;
    std::optional<qint64> nextAt_;
};

} // namespace lumora
