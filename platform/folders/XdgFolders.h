#pragma once
// The user's folders as the XDG base-directory rules give them, and the running executable's path.
// Every function answers an empty string when the system cannot tell.

#include <string>

namespace platform {

// $HOME, or the password database's home folder when HOME is unset or empty.
std::string HomeFolder();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string DataHomeFolder();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string ConfigHomeFolder();
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
std::string CacheHomeFolder();
// XDG_DOCUMENTS_DIR from user-dirs.dirs in the configuration folder, else ~/Documents.
std::string DocumentsFolder();
// The full path of the running executable (/proc/self/exe), never cut short.
std::string ExecutablePath();

}  // namespace platform
