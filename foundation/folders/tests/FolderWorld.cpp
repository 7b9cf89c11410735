/*
 * Sets up and takes down the process-wide state behind the folder getters: their caches, the
 * environment that names the system's folders, and the registered product.
 */
#include "foundation/folders/tests/FolderWorld.h"

#include "foundation/folders/FolderCache.h"

FolderWorld::FolderWorld(bool registerProduct) {
  FolderCache::ForgetAll();
  environment_.Set("HOME", Below("home").ToUtf8());
  environment_.Set("XDG_CONFIG_HOME", Below("home/.config").ToUtf8());
  environment_.Set("XDG_DATA_HOME", Below("home/.local/share").ToUtf8());
  environment_.Set("FEEDWELL_COMMON_APPDATA", AppData().ToUtf8());
  environment_.Set("FEEDWELL_COMMON_DOCUMENTS", Documents().ToUtf8());
  Make(AppData());
  Make(Documents());
  if (registerProduct) services::SetProductServiceProvider(&product);
}

// The registered provider is a member of this object, so it is cleared here, before the members
// are destroyed.
FolderWorld::~FolderWorld() { services::SetProductServiceProvider(nullptr); }

FilePath FolderWorld::Below(const std::string& relative) const {
  return FilePath(temp_.Native()) / FilePath(relative);
}

FilePath FolderWorld::Make(const FilePath& folder) {
  folder.CreateDirectories();
  return folder;
}
