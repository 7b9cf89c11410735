#pragma once
// The system's special folders and the running program's own file as FilePath values. Each call
// asks the system afresh; an empty FilePath means that the system could not tell.
//
// On Linux the folders come from the XDG rules (HOME unset: the password database):
//   CSIDL_PERSONAL          the documents folder (XDG_DOCUMENTS_DIR, else ~/Documents)
//   CSIDL_LOCAL_APPDATA     $XDG_DATA_HOME, else ~/.local/share
//   CSIDL_COMMON_DOCUMENTS  $FEEDWELL_COMMON_DOCUMENTS, else the documents folder
//   CSIDL_COMMON_APPDATA    $FEEDWELL_COMMON_APPDATA, else the per-user data folder
//   CSIDL_PROGRAM_FILES     $FEEDWELL_PROGRAM_FILES, else the folder above the running program's
// The variables count only when they hold an absolute path. Other codes give an empty path.

#include "support/path/FilePath.h"

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;

FilePath utGetSpecialFolder(int folderCode);

// The fixed forms: utGetSpecialFolder<CSIDL_LOCAL_APPDATA>().
template <int FolderCode>
FilePath utGetSpecialFolder() {
  static_assert(FolderCode == CSIDL_PERSONAL || FolderCode == CSIDL_LOCAL_APPDATA ||
                    FolderCode == CSIDL_COMMON_APPDATA || FolderCode == CSIDL_PROGRAM_FILES ||
                    FolderCode == CSIDL_COMMON_DOCUMENTS,
                "no fixed form for this folder code");
  return utGetSpecialFolder(FolderCode);
}

// The full path of the running executable (never cut short).
FilePath utGetModuleFileName();
