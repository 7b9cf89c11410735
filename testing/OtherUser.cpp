/*
 * Builds the setpriv command line for another user, and tells by the effective user id whether
 * this process is root.
 */
#include "testing/OtherUser.h"

#include <unistd.h>

bool CanStartAsOtherUsers() { return ::geteuid() == 0; }

std::vector<std::string> AsUser(uid_t user, const std::vector<std::string>& arguments) {
  // The "--" ends setpriv's own options, so arguments that begin with a dash reach the program.
  std::vector<std::string> command{"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
                                   "--clear-groups", "--"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}
