/*
 * Resolves a folder root afresh on each call, so a redirection stops counting once its folder is
 * gone or FolderCache's generation has moved on.
 */
#include "foundation/folders/FolderRoot.h"

#include "foundation/folders/FolderCache.h"
#include "support/path/KnownFolders.h"

bool IsDirectory(const FilePath& path) { return path.GetKind() == FilePath::kDirectory; }

void FolderRoot::Redirect(const FilePath& folder) {
  if (!IsDirectory(folder)) return;
  redirection_ = folder;
  generation_ = FolderCache::Generation();
}

FilePath FolderRoot::Get() const {
  const bool redirected = generation_ == FolderCache::Generation() && IsDirectory(redirection_);
  return redirected ? redirection_ : utGetSpecialFolder(folderCode_);
}
