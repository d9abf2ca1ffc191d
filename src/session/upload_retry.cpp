/*
 * Schedules catch-up uploads on the monotonic clock, with a delay that grows with consecutive
 * failures.
 */
#include "upload_retry.h"

#include "platform/clock.h"

namespace lumora {

qint64 UploadRetry::delayMs(int failures) {
    switch (failures) {
    case 1:
        return 15'000;
    case 2:
        return 30'000;
    default:
        return 60'000;
    }
}

void UploadRetry::failed() {
    ++failures_;
    // For example, a second failure at 100000 ms elapsed sets the next try for 130000 ms.
    nextAt_ = elapsed_.elapsedMs() + delayMs(failures_);
}

void UploadRetry::reset() {
    failures_ = 0;
    nextAt_.reset();
}

bool UploadRetry::due(bool uploadRunning) const {
    return !uploadRunning && nextAt_ && elapsed_.elapsedMs() >= *nextAt_;
}

} // namespace lumora
