#pragma once
// Another user of the computer, for tests of what one user's processes may do to another's. The
// tests run as root, which may start a child as any user (through setpriv); a test that needs this
// skips when it runs as an ordinary user.

#include <sys/types.h>

#include <string>
#include <vector>

// "nobody", and a second user id that no account uses.
constexpr uid_t kOtherUser = 65534;
constexpr uid_t kThirdUser = 65533;

bool CanStartAsOtherUsers();

// The command line that runs the arguments as that user (and group), without supplementary groups.
std::vector<std::string> AsUser(uid_t user, const std::vector<std::string>& arguments);
