#include "support/AsAnotherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Forks; the child takes on the account `become` gives it (false: it cannot,
// and ends with 101), runs `body` and hands back what it wrote.
AsAnotherUser runInChild(const std::function<bool()>& become,
                         const std::function<int(QByteArray& output)>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (!become())
            ::_exit(101);
        QByteArray output;
        const int result = body(output);
        (void)!::write(out[1], output.constData(), static_cast<size_t>(output.size()));
        ::_exit(result);
    }
    ::close(out[1]);
    AsAnotherUser ran;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        ran.output.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        ran.status = WEXITSTATUS(status);
    return ran;
}
} // namespace

AsAnotherUser RunAsAnotherUser(const std::function<int(QByteArray& output)>& body)
{
    return runInChild(
        [] {
            return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
        },
        body);
}

AsAnotherUser RunAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                        const std::function<int(QByteArray& output)>& body)
{
    return runInChild(
        [&] {
            // The groups first: once the account is no longer root, it may
            // not change them.
            return ::geteuid() == 0 && ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0
                   && ::setuid(uid) == 0;
        },
        body);
}
