#pragma once
// The product's shared documents: the folder "Dorvane Files" below the documents root (the
// documents override when it is set and exists, else the machine-wide documents folder), with a
// sub-folder per kind of content and, inside some, one folder per product version named like
// "Quillet V12.0" (the versioned product name, see utFormatVersionedName).
//
// The query functions create nothing. The named getters keep their path as the application-
// folder getters do (see utAppDataFolders.h); only the defaults folders are created.
//
// Not locked: for the main thread, or for use after the paths were computed.

#include <string>

#include "support/path/FilePath.h"

// Sets the override when the folder exists, else leaves it unchanged. Paths already computed
// keep their value.
void utSetDocumentsRoot(const FilePath& folder);

// The path <documents root>/Dorvane Files, then subFolder when neither null nor empty, then,
// when noVersion is 0, the versioned product name in the given mode. True, with the path in
// out, when it is a folder; otherwise false, and out receives the path only with always (and
// a documents root to build it on).
bool utGetDocumentsFolder(const wchar_t* subFolder, int noVersion, int mode, FilePath& out,
                          bool always);
// The same, with a non-empty name in place of the versioned product name.
bool utGetNamedDocumentsFolder(const wchar_t* subFolder, const std::wstring& name, int noVersion,
                               int mode, FilePath& out, bool always);
// The same two rules on a given base instead of the documents root; false at once for an
// empty base.
bool utGetDocumentsFolderIn(const FilePath& base, const wchar_t* subFolder, int noVersion,
                            int mode, FilePath& out, bool always);
bool utGetNamedDocumentsFolderIn(const FilePath& base, const std::wstring& name, int noVersion,
                                 int mode, const wchar_t* subFolder, FilePath& out, bool always);
// utGetDocumentsFolderIn on the user's own documents folder.
bool utGetPersonalDocumentsFolder(const wchar_t* subFolder, int noVersion, int mode,
                                  FilePath& out, bool always);

// Creates Dorvane Files with Material Images, Gadgets/<versioned name>, Config/<versioned name
// with minor 0> and Sculpting Brushes; false at the first folder that is neither there nor
// could be made, and without a documents root.
bool utCreateDocumentsFolders();

// Dorvane Files/Clipart, /Truvo and /Sculpting Brushes, whether they exist or not.
const FilePath& utGetClipartFolder();
const FilePath& utGetTruvoFolder();
const FilePath& utGetSculptingBrushesFolder();
// Dorvane Files/Material Images, only when it exists.
const FilePath& utGetMaterialImagesFolder();
// Dorvane Files/Templates/<versioned name with minor 0>, only when it exists.
const FilePath& utGetTemplatesFolder();
// Dorvane Files/Config/<versioned name>, only when it exists.
const FilePath& utGetDocumentsConfigFolder();
// Dorvane Files/Gadgets/<versioned name>, only when it exists.
const FilePath& utGetDocumentsGadgetsFolder();
// Dorvane Files/Defaults/<name, or the versioned name with minor 0 when name is empty>,
// created; one path per name. The Alt form keeps paths of its own.
const FilePath& utGetDefaultsFolder(const std::wstring& name);
const FilePath& utGetDefaultsFolderAlt(const std::wstring& name);
// Dorvane Files/Sample Files/<versioned name>, only when it exists.
const FilePath& utGetSampleFilesFolder();
// Dorvane Files/Tutorial Files/<versioned name, minor 0 first, then the real minor>: first in
// the user's own documents, where it counts only with an Index.html, then below the documents
// root.
const FilePath& utGetTutorialFilesFolder();
