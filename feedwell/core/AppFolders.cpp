/*
 * Builds both paths from the XDG data home; the log path stays as first computed, whatever the
 * environment becomes later.
 */
#include "feedwell/core/AppFolders.h"

#include "platform/folders/XdgFolders.h"

FilePath GetAppDataFolder() {
  FilePath folder(platform::DataHomeFolder());
  folder.Append("Feedwell");
  return folder;
}

FilePath GetLogsFolder() {
  static const FilePath folder = [] {
    FilePath logs = GetAppDataFolder();
    logs.Append("Logs");
    logs.CreateDirectories();
    return logs;
  }();
  return folder;
}
