#pragma once
// Feedwell's per-user program folder and its "Logs" folder.

#include "support/path/FilePath.h"

// $XDG_DATA_HOME/Feedwell, else ~/.local/share/Feedwell; the relative path "Feedwell" when no
// home folder is known. Not created here.
FilePath GetAppDataFolder();
// GetAppDataFolder()/Logs: computed once per process and created, with its parents, on first use.
FilePath GetLogsFolder();
