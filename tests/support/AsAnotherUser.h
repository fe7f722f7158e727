#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

#include <sys/types.h>

/**
 * What a piece of the program did when run by a user whom file permissions
 * bind: in a child process as "nobody" when the tests run as root (who may
 * write anywhere, whatever the modes say), else as the test's own user.
 */
struct AsAnotherUser
{
    int status = -1;   // the body's result; 101: could not become that user; -1: did not end
    QByteArray output; // what the body gave back
};

/** Runs `body` as such a user in a child process; it returns its result
 *  (0 to 100) and may fill `output` for the test to read. */
AsAnotherUser RunAsAnotherUser(const std::function<int(QByteArray& output)>& body);

/** Runs `body` in a child process as the account `uid` with the group `gid`
 *  and the further groups `groups` (numbers need no entry in /etc/passwd or
 *  /etc/group), as a second user of a shared database would. Only root may
 *  become another account: for anyone else the status is 101. */
AsAnotherUser RunAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                        const std::function<int(QByteArray& output)>& body);
