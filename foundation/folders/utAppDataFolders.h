#pragma once
// The product's versioned application folder and the folders below it:
//   <root>/Dorvane/<product name>/<version folder>, for example .../Dorvane/Quillet/V12.0,
// where the root is the application-data override when it is set and exists, else the
// machine-wide application-data folder. Name and version come from the product service.
//
// Each getter computes its path once and keeps it for the life of the process (see FolderCache:
// an empty result, or one built from the null product identity, is computed again next time).
// The Logs, Backups, Crash and SculptingPresets getters create their folder, with its parents,
// when they compute it; a creation failure is not reported. Without an application folder the
// getters give an empty path and create nothing.
//
// Not locked: for the main thread, or for use after the paths were computed.

#include "support/path/FilePath.h"

// Sets the override when the folder exists, else leaves it unchanged. Paths already computed
// keep their value.
void utSetAppDataRoot(const FilePath& folder);

const FilePath& utGetAppDataFolder();
bool utAppDataFolderExists();
// The application folder exists, or it could be created with its parents.
bool utEnsureAppDataFolder();
// out = the application folder, then name when it is neither null nor empty; false, with out
// empty, when there is no application folder.
bool utGetAppDataSubPath(const wchar_t* name, FilePath& out);
// The folder above the one that holds the running program.
FilePath utGetModuleFolder();
// Appends the versioned product name ("Quillet V12.3") to path; mode 1 puts 0 in place of the
// minor version; "_Beta" follows when withBeta is set and the product is a beta.
void utFormatVersionedName(FilePath& path, int mode, bool withBeta);

const FilePath& utGetLogsFolder();              // "Logs", created
const FilePath& utGetBackupsFolder();           // "Backups", created
const FilePath& utGetCrashFolder();             // "Crash", created
const FilePath& utGetSculptingPresetsFolder();  // "SculptingPresets", created
const FilePath& utGetBitmapTexturesFolder();    // "BitmapTextures"
const FilePath& utGetConfigFolder();            // "Config"
const FilePath& utGetGadgetsFolder();           // "Gadgets"
const FilePath& utGetMyPostPFolder();           // "My_PostP"
const FilePath& utGetToolDatabaseFolder();      // "ToolDatabase", unless set
const FilePath& utGetToolpathDefaultsFolder();  // "ToolpathDefaults"
const FilePath& utGetVectorTexturesFolder();    // "VectorTextures"
const FilePath& utGetPostPDatabasePath();       // "PostP/postp.ppdb", a file
// utGetModuleFolder()/Fonts.
const FilePath& utGetFontsFolder();

// A non-empty path replaces the tool-database folder; null or empty goes back to the one below
// the application folder.
void utSetToolDatabaseFolder(const wchar_t* path);
