#pragma once

#include <functional>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumora::test {

// Another account for tests of what one user does to another's files and
// locks: nobody, when the test runs as root and may switch to it; else null.
inline const passwd* otherUser() {
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

// Runs `body` in a child process as `user`; returns its result as the
// child's exit code (0 to 125), or -1 when the child could not run as `user`.
inline int runAsUser(const passwd& user, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0)
            ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 126)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace lumora::test
