#include "foundation/folders/FolderRoot.h"

#include "support/path/KnownFolders.h"

bool IsDirectory(const FilePath& path) { return path.GetKind() == FilePath::kDirectory; }

void FolderRoot::Redirect(const FilePath& folder) {
  if (IsDirectory(folder)) redirection_ = folder;
}

FilePath FolderRoot::Get() const {
  return IsDirectory(redirection_) ? redirection_ : utGetSpecialFolder(folderCode_);
}
