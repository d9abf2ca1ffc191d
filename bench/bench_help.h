#pragma once

// `--help` on every benchmark: its options, and nothing run.

#include <cstdio>
#include <cstring>

namespace lumora::bench {

// True, with `usage` printed, when the arguments ask for help (--help, -h);
// the benchmark then exits without running.
inline bool helpAsked(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    return false;
}

} // namespace lumora::bench
