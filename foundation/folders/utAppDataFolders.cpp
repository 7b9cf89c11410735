/*
 * Derives the product's application folder from a redirectable root and the product's identity,
 * and the folders below it from that. Computing a sub-folder calls utGetAppDataFolder, so the
 * application folder is computed and cached along the way. A redirection of the root moves only
 * paths not yet kept. The module and fonts folders stand apart: they depend on where the program
 * lies.
 */
#include "foundation/folders/utAppDataFolders.h"

#include "foundation/folders/FolderCache.h"
#include "foundation/folders/FolderRoot.h"
#include "foundation/folders/ProductNames.h"
#include "support/path/KnownFolders.h"

namespace {

using Source = FolderCache::Source;

// A function static, built on first use, so the setter and the getter share one root whatever the
// order of static initialisers.
FolderRoot& AppDataRoot() {
  static FolderRoot root(CSIDL_COMMON_APPDATA);
  return root;
}

// The application folder with the parts appended; empty without an application folder, so that
// nothing lands in the working folder.
template <typename... Parts>
FilePath BelowAppData(const Parts&... parts) {
  // A copy: appending to it leaves the cached application folder unchanged.
  FilePath path = utGetAppDataFolder();
  if (!path.IsEmpty()) path.AppendParts(parts...);
  return path;
}

const FilePath& CachedBelowAppData(FolderCache& cache, const wchar_t* name, bool create) {
  return cache.Get(Source::kProductIdentity, [&] {
    FilePath path = BelowAppData(name);
    // Runs only while the path is computed; once the path is kept, later calls create nothing.
    if (create && !path.IsEmpty()) path.CreateDirectories();
    return path;
  });
}

// Outside its getter because utSetToolDatabaseFolder has to reach the same cache.
FolderCache& ToolDatabaseCache() {
  static FolderCache cache;
  return cache;
}

}  // namespace

void utSetAppDataRoot(const FilePath& folder) {
  AppDataRoot().Redirect(folder);
}

const FilePath& utGetAppDataFolder() {
  static FolderCache cache;
  return cache.Get(Source::kProductIdentity, [] {
    FilePath root = AppDataRoot().Get();
    // An empty root stays empty, which keeps the cache from becoming final and stops a relative
    // path from being built.
    if (root.IsEmpty()) return root;
    root.AppendParts(L"Dorvane", services::GetProductService()->GetProductName(),
                     VersionFolderName());
    return root;
  });
}

bool utAppDataFolderExists() { return utGetAppDataFolder().Exists(); }

bool utEnsureAppDataFolder() { return utGetAppDataFolder().CreateDirectories(); }

bool utGetAppDataSubPath(const wchar_t* name, FilePath& out) {
  out = BelowAppData(name);
  return !out.IsEmpty();
}

// Two steps up: a program at /opt/app/bin/run gives /opt/app.
FilePath utGetModuleFolder() { return utGetModuleFileName().GetParent().GetParent(); }

void utFormatVersionedName(FilePath& path, int mode, bool withBeta) {
  path.Append(VersionedProductName(mode, withBeta));
}

const FilePath& utGetLogsFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"Logs", true);
}

const FilePath& utGetBackupsFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"Backups", true);
}

const FilePath& utGetCrashFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"Crash", true);
}

const FilePath& utGetSculptingPresetsFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"SculptingPresets", true);
}

const FilePath& utGetBitmapTexturesFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"BitmapTextures", false);
}

const FilePath& utGetConfigFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"Config", false);
}

const FilePath& utGetGadgetsFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"Gadgets", false);
}

const FilePath& utGetMyPostPFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"My_PostP", false);
}

const FilePath& utGetToolDatabaseFolder() {
  return CachedBelowAppData(ToolDatabaseCache(), L"ToolDatabase", false);
}

const FilePath& utGetToolpathDefaultsFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"ToolpathDefaults", false);
}

const FilePath& utGetVectorTexturesFolder() {
  static FolderCache cache;
  return CachedBelowAppData(cache, L"VectorTextures", false);
}

const FilePath& utGetPostPDatabasePath() {
  static FolderCache cache;
  return cache.Get(Source::kProductIdentity, [] { return BelowAppData(L"PostP", L"postp.ppdb"); });
}

const FilePath& utGetFontsFolder() {
  static FolderCache cache;
  // kFolders: nothing here comes from the product, so the path is kept even before one is
  // registered.
  return cache.Get(Source::kFolders, [] {
    FilePath path = utGetModuleFolder();
    if (!path.IsEmpty()) path.Append(L"Fonts");
    return path;
  });
}

void utSetToolDatabaseFolder(const wchar_t* path) {
  if (path && *path) {
    ToolDatabaseCache().Set(FilePath(path));
  } else {
    // Only the final mark is dropped; the next call of the getter overwrites the old path.
    ToolDatabaseCache().Reset();
  }
}
