/*
 * Finds and creates folders below Dorvane Files in the shared or the personal documents. The query
 * functions all end in utGetNamedDocumentsFolderIn, which builds the path and tests for the
 * folder; the others differ in the base and the name they pass. The cached getters sit on top:
 * some give a path whether or not the folder exists, some stay empty and ask again until it does,
 * and the defaults getters create theirs. Redirecting the documents root leaves kept paths
 * unchanged.
 */
#include "foundation/folders/utDocumentsFolders.h"

#include <map>

#include "foundation/folders/FolderCache.h"
#include "foundation/folders/FolderRoot.h"
#include "foundation/folders/utAppDataFolders.h"
#include "support/path/KnownFolders.h"

namespace {

using Source = FolderCache::Source;

const wchar_t* const kFilesFolder = L"Dorvane Files";

FolderRoot& DocumentsFolderRoot() {
  static FolderRoot root(CSIDL_COMMON_DOCUMENTS);
  return root;
}

FilePath DocumentsRoot() { return DocumentsFolderRoot().Get(); }

// <documents root>/Dorvane Files/<name>; empty without a documents root, so that nothing is
// looked for in the working folder.
FilePath BelowFilesFolder(const wchar_t* name) {
  FilePath path = DocumentsRoot();
  if (!path.IsEmpty()) path.AppendParts(kFilesFolder, name);
  return path;
}

bool IsSet(const wchar_t* text) { return text && *text; }

// A getter whose path stays empty until the folder is there.
const FilePath& CachedDocumentsFolder(FolderCache& cache, const wchar_t* subFolder, int mode) {
  return cache.Get(Source::kProductIdentity, [&] {
    FilePath path;
    // The result can be ignored: with always unset, path stays empty when the folder is missing,
    // and the cache does not keep an empty path.
    utGetDocumentsFolder(subFolder, 0, mode, path, false);
    return path;
  });
}

const FilePath& CachedDefaultsFolder(std::map<std::wstring, FolderCache>& caches,
                                     const std::wstring& name) {
  // A given name stands in the path without any product identity, so it can be kept at once; an
  // empty name brings in the versioned product name and must wait for a registered product.
  const Source source = name.empty() ? Source::kProductIdentity : Source::kFolders;
  // An unknown name gets a fresh cache here. The reference given out stays valid as the map grows,
  // because std::map does not move its entries.
  return caches[name].Get(source, [&] {
    FilePath path;
    utGetNamedDocumentsFolder(L"Defaults", name, 0, 1, path, true);
    if (!path.IsEmpty()) path.CreateDirectories();
    return path;
  });
}

// The tutorial folder below the base, minor 0 first; empty when neither is a folder.
FilePath TutorialFolderIn(const FilePath& base) {
  FilePath path;
  // Mode 1 asks for minor 0: for version 12.2, Quillet V12.0 is tried before Quillet V12.2.
  if (!utGetDocumentsFolderIn(base, L"Tutorial Files", 0, 1, path, false)) {
    utGetDocumentsFolderIn(base, L"Tutorial Files", 0, 0, path, false);
  }
  return path;
}

}  // namespace

void utSetDocumentsRoot(const FilePath& folder) {
  DocumentsFolderRoot().Redirect(folder);
}

// Example with base /docs, sub-folder Projects and version 12.3: noVersion 0 and no name give
// /docs/Dorvane Files/Projects/Quillet V12.3, mode 1 turns that into V12.0, the name Mine replaces
// the versioned part, and any other noVersion leaves it out.
bool utGetNamedDocumentsFolderIn(const FilePath& base, const std::wstring& name, int noVersion,
                                 int mode, const wchar_t* subFolder, FilePath& out, bool always) {
  if (base.IsEmpty()) return false;
  FilePath path = base;
  path.Append(kFilesFolder);
  if (IsSet(subFolder)) path.Append(subFolder);
  if (noVersion == 0) {
    if (name.empty()) {
      utFormatVersionedName(path, mode, false);
    } else {
      path.Append(name);
    }
  }
  const bool found = IsDirectory(path);
  // Out is written only on success or on request, so a caller can keep its earlier value.
  if (found || always) out = path;
  return found;
}

bool utGetDocumentsFolderIn(const FilePath& base, const wchar_t* subFolder, int noVersion,
                            int mode, FilePath& out, bool always) {
  return utGetNamedDocumentsFolderIn(base, std::wstring(), noVersion, mode, subFolder, out,
                                     always);
}

bool utGetDocumentsFolder(const wchar_t* subFolder, int noVersion, int mode, FilePath& out,
                          bool always) {
  return utGetDocumentsFolderIn(DocumentsRoot(), subFolder, noVersion, mode, out, always);
}

bool utGetNamedDocumentsFolder(const wchar_t* subFolder, const std::wstring& name, int noVersion,
                               int mode, FilePath& out, bool always) {
  return utGetNamedDocumentsFolderIn(DocumentsRoot(), name, noVersion, mode, subFolder, out,
                                     always);
}

bool utGetPersonalDocumentsFolder(const wchar_t* subFolder, int noVersion, int mode,
                                  FilePath& out, bool always) {
  return utGetDocumentsFolderIn(utGetSpecialFolder(CSIDL_PERSONAL), subFolder, noVersion, mode,
                                out, always);
}

bool utCreateDocumentsFolders() {
  const FilePath root = DocumentsRoot();
  if (root.IsEmpty()) return false;
  const FilePath files = root / FilePath(kFilesFolder);
  FilePath gadgets = files / FilePath(L"Gadgets");
  FilePath config = files / FilePath(L"Config");
  const FilePath versionedGadgets = [&] {
    FilePath path = gadgets;
    utFormatVersionedName(path, 0, false);
    return path;
  }();
  const FilePath versionedConfig = [&] {
    FilePath path = config;
    utFormatVersionedName(path, 1, false);
    return path;
  }();
  // Parents come before their children, and the first failure ends the loop; folders made until
  // then stay.
  for (const FilePath& folder :
       {files, files / FilePath(L"Material Images"), gadgets, versionedGadgets, config,
        versionedConfig, files / FilePath(L"Sculpting Brushes")}) {
    if (!folder.CreateDirectories()) return false;
  }
  return true;
}

const FilePath& utGetClipartFolder() {
  static FolderCache cache;
  return cache.Get(Source::kFolders, [] { return BelowFilesFolder(L"Clipart"); });
}

const FilePath& utGetTruvoFolder() {
  static FolderCache cache;
  return cache.Get(Source::kFolders, [] { return BelowFilesFolder(L"Truvo"); });
}

const FilePath& utGetSculptingBrushesFolder() {
  static FolderCache cache;
  return cache.Get(Source::kFolders, [] { return BelowFilesFolder(L"Sculpting Brushes"); });
}

const FilePath& utGetMaterialImagesFolder() {
  static FolderCache cache;
  return cache.Get(Source::kFolders, [] {
    FilePath path = BelowFilesFolder(L"Material Images");
    if (!IsDirectory(path)) path.Clear();
    return path;
  });
}

const FilePath& utGetTemplatesFolder() {
  static FolderCache cache;
  // Mode 1: all minor releases share the templates of minor 0.
  return CachedDocumentsFolder(cache, L"Templates", 1);
}

const FilePath& utGetDocumentsConfigFolder() {
  static FolderCache cache;
  return CachedDocumentsFolder(cache, L"Config", 0);
}

const FilePath& utGetDocumentsGadgetsFolder() {
  static FolderCache cache;
  return CachedDocumentsFolder(cache, L"Gadgets", 0);
}

const FilePath& utGetDefaultsFolder(const std::wstring& name) {
  static std::map<std::wstring, FolderCache> caches;
  return CachedDefaultsFolder(caches, name);
}

const FilePath& utGetDefaultsFolderAlt(const std::wstring& name) {
  // A map of its own, so the two functions never hand out the same reference.
  static std::map<std::wstring, FolderCache> caches;
  return CachedDefaultsFolder(caches, name);
}

const FilePath& utGetSampleFilesFolder() {
  static FolderCache cache;
  return CachedDocumentsFolder(cache, L"Sample Files", 0);
}

const FilePath& utGetTutorialFilesFolder() {
  static FolderCache cache;
  return cache.Get(Source::kProductIdentity, [] {
    FilePath path = TutorialFolderIn(utGetSpecialFolder(CSIDL_PERSONAL));
    // Only a personal folder with a regular Index.html counts; without it the path is cleared and
    // the documents root is searched instead.
    if (!path.IsEmpty() && (path / FilePath(L"Index.html")).GetKind() != FilePath::kRegularFile) {
      path.Clear();
    }
    return path.IsEmpty() ? TutorialFolderIn(DocumentsRoot()) : path;
  });
}
