#pragma once
// The one path type of the system: a native POSIX path held as its bytes (UTF-8). '/' is the only
// separator and '\' an ordinary character; the root is "/". Wide text given to or taken from a
// path goes through the strict UTF-8 codec of support/text.
//
// Operations report failure through their results (false, an empty path, 0) and never throw,
// except ToAbsolute and RelativeTo, which throw boost::filesystem::filesystem_error when the
// current folder cannot be read.

#include <cstdint>
#include <cstdio>
#include <ios>
#include <iosfwd>
#include <string>
#include <vector>

class FilePath {
 public:
  enum Kind : int { kDirectory = 0, kRegularFile = 1, kOther = 2 };
  // GetFileSize's answer for a path whose size cannot be read, such as a folder.
  static constexpr std::uint64_t kUnknownSize = UINT64_MAX;

  FilePath() = default;
  // Narrow text is taken as UTF-8 path bytes; a null pointer gives an empty path. Text behind an
  // embedded NUL is dropped, since no path can hold one.
  FilePath(const char* utf8);
  FilePath(const std::string& utf8);
  // Wide text that cannot be converted gives an empty path; a null pointer gives an empty path.
  FilePath(const wchar_t* text);
  FilePath(const std::wstring& text);

  void Clear();

  // Appending puts one '/' between the path and the part unless the path is empty or ends with
  // '/', or the part begins with '/'. An empty part changes nothing; the FilePath form then
  // answers false, all other forms answer true.
  bool Append(const FilePath& part);
  bool Append(const std::wstring& part);
  bool Append(const std::string& part);
  bool Append(const wchar_t* part);
  bool Append(const char* part);
  FilePath& operator/=(const FilePath& part);
  FilePath operator/(const FilePath& part) const;
  template <typename... Parts>
  void AppendParts(const Parts&... parts) {
    (Append(parts), ...);
  }

  // Concatenation adds the text without a separator.
  FilePath& Concat(const std::wstring& text);
  FilePath& Concat(const std::string& text);
  FilePath& Concat(const wchar_t* text);
  FilePath& Concat(const char* text);
  FilePath operator+(const std::wstring& text) const;
  FilePath operator+(const std::string& text) const;
  FilePath operator+(const wchar_t* text) const;
  FilePath operator+(const char* text) const;

  bool IsEmpty() const { return text_.empty(); }
  // Status queries follow symbolic links.
  bool Exists() const;
  Kind GetKind() const;
  bool IsEquivalent(const FilePath& other) const;
  // 0 when the path does not exist, kUnknownSize when its size cannot be read.
  std::uint64_t GetFileSize() const;
  // Seconds since 1970-01-01 00:00 UTC; on failure false and INT64_MIN.
  bool GetLastWriteTime(std::int64_t& seconds) const;
  // Case-insensitive (ASCII) comparison; "ini" and ".ini" are the same extension.
  bool HasExtension(const std::string& extension) const;
  bool HasExtension(const std::wstring& extension) const;
  bool HasAnyExtension(const std::vector<std::string>& extensions) const;
  bool ExtensionContains(const std::string& text) const;

  // The parent is everything before the last element: "/a/b" -> "/a", "/a" -> "/", "a/" -> "a";
  // "/" and "a" have none.
  FilePath GetParent() const;
  std::wstring GetParentW() const;
  std::string GetParentUtf8() const;
  // Keeps only the parent part; false, path unchanged, when there is none.
  bool StripFileName();
  // "/" for an absolute path, else the first name.
  FilePath GetFirstComponent() const;
  // The extension starts at the last '.' of the last element, unless that '.' begins the
  // element ("/home/u/.profile" has none). GetExtension holds it with its dot.
  FilePath GetExtension() const;
  std::wstring GetFileNameW() const;
  std::string GetFileName() const;
  std::wstring GetStemW() const;
  std::string GetStem() const;
  std::wstring ToWString() const;
  std::string ToUtf8() const { return text_; }
  // Replaces the extension, adding the dot when the new one lacks it; false, path unchanged, when
  // the path or the new extension is empty.
  bool ReplaceExtension(const std::string& extension);
  bool ReplaceExtension(const std::wstring& extension);
  // Makes the path absolute against the base (a relative or empty base is itself taken against
  // the current folder) and normalises it lexically: "." elements go, each name followed by ".."
  // goes with it. An empty path stays empty.
  void ToAbsolute(const FilePath& base);
  void MakeAbsolute(const FilePath& base) { ToAbsolute(base); }
  // Replaces the path by its form relative to the base; both are made absolute against the
  // current folder and normalised first. Equal paths give an empty path.
  void RelativeTo(const FilePath& base);

  // Creates the folder with all missing parents; true when it exists as a folder afterwards.
  bool CreateDirectories() const;
  // Appends every entry (full path) in the order the system gives; with includeFiles false only
  // entries that are folders. False when the path is no readable folder or listing fails.
  bool ListDirectory(std::vector<FilePath>& out, bool includeFiles) const;
  // Appends every regular file of the folder (not recursive) whose whole name matches the
  // expression (Boost.Regex, Perl syntax, case-sensitive). False when the path is no folder or
  // the expression or the listing fails.
  bool FindFiles(const std::wstring& expression, std::vector<FilePath>& out) const;
  // Removes a folder with all its contents, anything else (a dangling link too) as one entry.
  // False when nothing is there or removal fails.
  bool Remove() const;
  // Moves the file or folder to the target, replacing a target file. Across file systems the
  // tree is copied beside the target, moved into place, and the source then removed.
  bool Rename(const FilePath& target) const;
  // Copies this file or folder tree to the target. Symbolic links are copied as links, never
  // followed. With replace, an existing target file or empty folder is replaced and files inside
  // the tree are overwritten; a top-level file copy (topFile) never overwrites. Without replace,
  // existing files stay as they are.
  bool CopyDirectoryTree(const FilePath& target, bool replace, bool topFile) const;
  // A new path in the system's temporary folder: the prefix, then a random identifier right
  // behind it (an empty prefix: the identifier alone). With create, the folder (with its parents)
  // or an empty file is made, exclusively and private to the user. An empty path when the
  // temporary folder is unknown or creation fails.
  static FilePath MakeUniqueTempPath(const std::wstring& prefix, bool create, bool asFolder);
  static FilePath MakeTempPath(const std::wstring& prefix, bool create, bool asFolder) {
    return MakeUniqueTempPath(prefix, create, asFolder);
  }
  // Compares element by element with the UTF-8 path text [begin, end): negative, 0 or positive.
  int Compare(const char* begin, const char* end) const;
  // Input streams get std::ios::in added to the mode, output streams std::ios::out; two-way
  // streams take the mode as it is. Answers whether the stream is open (its fail bit is set
  // when opening fails).
  bool Open(std::ifstream& stream, std::ios_base::openmode mode = {}) const;
  bool Open(std::wifstream& stream, std::ios_base::openmode mode = {}) const;
  bool Open(std::ofstream& stream, std::ios_base::openmode mode = {}) const;
  bool Open(std::wofstream& stream, std::ios_base::openmode mode = {}) const;
  bool Open(std::fstream& stream, std::ios_base::openmode mode) const;
  bool Open(std::wfstream& stream, std::ios_base::openmode mode) const;
  // A C stream opened with the fopen mode; null on failure. The caller closes it.
  std::FILE* OpenFile(const char* mode) const;

 private:
  std::string text_;
};

// Trims white space at both ends, then replaces each of : " \ / ' < > ? * | ^ and every control
// character by '_'; a name of dots alone ("." or "..", which name folders) becomes underscores.
void MakeSafeFileName(std::wstring& name);
inline void SanitiseFileName(std::wstring& name) { MakeSafeFileName(name); }
