#pragma once
// A root of the product's folders: a system folder that a program may redirect to an existing
// folder of its own.

#include "support/path/FilePath.h"

bool IsDirectory(const FilePath& path);

class FolderRoot {
 public:
  // folderCode: the system folder (see utGetSpecialFolder).
  explicit FolderRoot(int folderCode) : folderCode_(folderCode) {}

  // Takes the folder when it exists; otherwise keeps the redirection it had.
  void Redirect(const FilePath& folder);
  // The redirection when it still exists, else the system folder (empty when the system cannot
  // tell).
  FilePath Get() const;

 private:
  int folderCode_;
  FilePath redirection_;
  // FolderCache's generation when the redirection was taken: a later one forgets it.
  unsigned generation_ = 0;
};
