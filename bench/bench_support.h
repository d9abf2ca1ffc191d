#pragma once

// What the latency benchmarks share: a Dialogs that counts instead of
// opening boxes, and percentiles of timings.

#include "platform/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace lumora::bench {

// No box may open in a benchmark: failures are counted and reported instead.
class CountingDialogs : public Dialogs {
public:
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++failures;
        return Answer::Ok;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    int failures = 0;
};

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace lumora::bench
