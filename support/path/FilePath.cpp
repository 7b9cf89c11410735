#include "support/path/FilePath.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>

#include "foundation/uuid/utUuid.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace fs = boost::filesystem;

namespace {

constexpr size_t npos = std::string::npos;

std::string FromWide(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

void AppendText(std::string& path, const std::string& part) {
  if (part.empty()) return;
  if (!path.empty() && path.back() != '/' && part.front() != '/') path += '/';
  path += part;
}

size_t RootLength(const std::string& text) {
  size_t length = 0;
  while (length < text.size() && text[length] == '/') ++length;
  return length;
}

size_t FileNameStart(const std::string& text) {
  const size_t separator = text.find_last_of('/');
  return separator == npos ? 0 : separator + 1;
}

// Length of the parent part, npos when there is none (an empty path, the root, a bare name).
size_t ParentLength(const std::string& text) {
  const size_t root = RootLength(text);
  if (root == text.size()) return npos;
  const size_t separator = text.find_last_of('/');
  if (separator == npos) return npos;
  size_t length = separator;
  while (length > 0 && text[length - 1] == '/') --length;
  return length == 0 ? root : length;
}

// Position of the extension's dot, npos when the last element has none.
size_t ExtensionStart(const std::string& text) {
  const size_t name = FileNameStart(text);
  const size_t dot = text.find_last_of('.');
  if (dot == npos || dot <= name) return npos;
  if (text.compare(name, npos, "..") == 0) return npos;
  return dot;
}

// The names of an absolute path after lexical normalisation.
std::vector<std::string> NormalNames(const std::string& absolute) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == npos) end = absolute.size();
    const std::string name = absolute.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  return names;
}

std::string JoinAbsolute(const std::vector<std::string>& names) {
  std::string text = "/";
  for (const std::string& name : names) AppendText(text, name);
  return text;
}

// The path made absolute against the base; a relative or empty base is taken against the
// current folder.
std::string Absolute(const std::string& path, const std::string& base) {
  if (!path.empty() && path.front() == '/') return path;
  std::string absolute = base;
  if (absolute.empty() || absolute.front() != '/') {
    std::string current = fs::current_path().string();
    AppendText(current, absolute);
    absolute = current;
  }
  AppendText(absolute, path);
  return absolute;
}

bool IsEmptyFolder(const fs::path& path) {
  boost::system::error_code ec;
  return fs::is_directory(path, ec) && fs::is_empty(path, ec) && !ec;
}

// Copies the bytes of a regular file. Boost's copy_file relies on copy_file_range, which the
// kernel refuses between file systems, so the copy is a plain read and write loop.
bool CopyRegularFile(const fs::path& source, const fs::path& target, bool overwrite) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status {};
  if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(in);
    return false;
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  const int out = ::open(target.c_str(), flags, status.st_mode & 07777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t written = 0; ok && written < got;) {
      const ssize_t put = ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
      if (put < 0 && errno != EINTR) ok = false;
      if (put > 0) written += put;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

bool CopyTree(const fs::path& source, const fs::path& target, bool replace, bool topFile) {
  boost::system::error_code ec;
  const fs::file_status sourceStatus = fs::symlink_status(source, ec);
  if (fs::is_directory(sourceStatus)) {
    const fs::file_status targetStatus = fs::symlink_status(target, ec);
    if (replace && (fs::is_regular_file(targetStatus) || fs::is_symlink(targetStatus) ||
                    IsEmptyFolder(target))) {
      fs::remove(target, ec);
      if (ec) return false;
    }
    if (!fs::is_directory(fs::symlink_status(target, ec))) {
      fs::create_directories(target, ec);
      if (ec) return false;
    }
    for (fs::directory_iterator entry(source, ec), end; !ec && entry != end; entry.increment(ec)) {
      if (!CopyTree(entry->path(), target / entry->path().filename(), replace, false)) {
        return false;
      }
    }
    return !ec;
  }

  const fs::file_status targetStatus = fs::symlink_status(target, ec);
  const bool targetExists = fs::exists(targetStatus);
  if (!replace && targetExists) return true;
  const bool overwrite = replace && !topFile;
  if (targetExists && overwrite && fs::is_symlink(targetStatus)) {
    // Replace the link itself; writing through it would change a file outside the tree.
    fs::remove(target, ec);
    if (ec) return false;
  }
  if (fs::is_symlink(sourceStatus)) {
    if (fs::exists(fs::symlink_status(target, ec))) {
      if (!overwrite) return false;
      fs::remove(target, ec);
      if (ec) return false;
    }
    fs::copy_symlink(source, target, ec);
    return !ec;
  }
  // Pipes, devices and sockets have no contents to copy; reading a pipe would block.
  if (!fs::is_regular_file(sourceStatus)) return false;
  return CopyRegularFile(source, target, overwrite);
}

// A move between file systems: the copy is built under a private staging folder beside the
// target and moved into place by one rename, so a failed copy leaves the target untouched.
bool MoveAcrossFileSystems(const fs::path& source, const fs::path& target) {
  boost::system::error_code ec;
  if (!fs::exists(fs::symlink_status(source, ec))) return false;
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  std::string staging = (parent / ".moving-XXXXXX").string();
  if (::mkdtemp(staging.data()) == nullptr) return false;
  const fs::path copy = fs::path(staging) / "entry";
  bool moved = CopyTree(source, copy, true, false);
  if (moved) {
    fs::rename(copy, target, ec);
    moved = !ec;
  }
  fs::remove_all(staging, ec);
  if (!moved) return false;
  fs::remove_all(source, ec);
  return !ec;
}

template <typename Stream>
bool OpenStream(Stream& stream, const std::string& path, std::ios_base::openmode mode) {
  stream.open(path, mode);
  return stream.is_open();
}

}  // namespace

FilePath::FilePath(const char* utf8) : text_(utf8 ? utf8 : "") {}
FilePath::FilePath(const std::string& utf8) : text_(utf8.c_str()) {}
FilePath::FilePath(const wchar_t* text) : text_(FromWide(text)) {}
FilePath::FilePath(const std::wstring& text) : text_(FromWide(text.c_str())) {}

void FilePath::Clear() { text_.clear(); }

bool FilePath::Append(const FilePath& part) {
  if (part.IsEmpty()) return false;
  AppendText(text_, part.text_);
  return true;
}

bool FilePath::Append(const std::wstring& part) { return Append(part.c_str()); }

bool FilePath::Append(const std::string& part) { return Append(part.c_str()); }

bool FilePath::Append(const wchar_t* part) {
  AppendText(text_, FromWide(part));
  return true;
}

bool FilePath::Append(const char* part) {
  if (part) AppendText(text_, part);
  return true;
}

FilePath& FilePath::operator/=(const FilePath& part) {
  Append(part);
  return *this;
}

FilePath FilePath::operator/(const FilePath& part) const {
  FilePath result(*this);
  result.Append(part);
  return result;
}

FilePath& FilePath::Concat(const std::wstring& text) { return Concat(text.c_str()); }
FilePath& FilePath::Concat(const std::string& text) { return Concat(text.c_str()); }

FilePath& FilePath::Concat(const wchar_t* text) {
  text_ += FromWide(text);
  return *this;
}

FilePath& FilePath::Concat(const char* text) {
  if (text) text_ += text;
  return *this;
}

FilePath FilePath::operator+(const std::wstring& text) const {
  return FilePath(*this).Concat(text);
}
FilePath FilePath::operator+(const std::string& text) const { return FilePath(*this).Concat(text); }
FilePath FilePath::operator+(const wchar_t* text) const { return FilePath(*this).Concat(text); }
FilePath FilePath::operator+(const char* text) const { return FilePath(*this).Concat(text); }

bool FilePath::Exists() const {
  boost::system::error_code ec;
  return !IsEmpty() && fs::exists(fs::status(text_, ec));
}

FilePath::Kind FilePath::GetKind() const {
  boost::system::error_code ec;
  const fs::file_status status = fs::status(text_, ec);
  if (fs::is_directory(status)) return kDirectory;
  if (fs::is_regular_file(status)) return kRegularFile;
  return kOther;
}

bool FilePath::IsEquivalent(const FilePath& other) const {
  boost::system::error_code ec;
  return fs::equivalent(text_, other.text_, ec) && !ec;
}

std::uint64_t FilePath::GetFileSize() const {
  boost::system::error_code ec;
  if (IsEmpty() || !fs::exists(fs::status(text_, ec))) return 0;
  const std::uint64_t size = fs::file_size(text_, ec);
  return ec ? kUnknownSize : size;
}

bool FilePath::GetLastWriteTime(std::int64_t& seconds) const {
  boost::system::error_code ec;
  const std::time_t time = fs::last_write_time(text_, ec);
  if (ec || IsEmpty()) {
    seconds = INT64_MIN;
    return false;
  }
  seconds = static_cast<std::int64_t>(time);
  return true;
}

bool FilePath::HasExtension(const std::string& extension) const {
  const size_t dot = ExtensionStart(text_);
  if (dot == npos) return false;
  const std::string wanted = (!extension.empty() && extension.front() == '.') ? extension
                                                                              : "." + extension;
  return EqualsNoCase(std::string_view(text_).substr(dot), wanted);
}

bool FilePath::HasExtension(const std::wstring& extension) const {
  return HasExtension(FromWide(extension.c_str()));
}

bool FilePath::HasAnyExtension(const std::vector<std::string>& extensions) const {
  return std::any_of(extensions.begin(), extensions.end(),
                     [this](const std::string& extension) { return HasExtension(extension); });
}

bool FilePath::ExtensionContains(const std::string& text) const {
  const size_t dot = ExtensionStart(text_);
  if (dot == npos) return false;
  return AsciiUpperCopy(std::string_view(text_).substr(dot)).find(AsciiUpperCopy(text)) != npos;
}

FilePath FilePath::GetParent() const {
  const size_t length = ParentLength(text_);
  return length == npos ? FilePath() : FilePath(text_.substr(0, length));
}

std::wstring FilePath::GetParentW() const { return GetParent().ToWString(); }
std::string FilePath::GetParentUtf8() const { return GetParent().ToUtf8(); }

bool FilePath::StripFileName() {
  const size_t length = ParentLength(text_);
  if (length == npos) return false;
  text_.resize(length);
  return true;
}

FilePath FilePath::GetFirstComponent() const {
  if (IsEmpty()) return {};
  if (text_.front() == '/') return FilePath("/");
  return FilePath(text_.substr(0, text_.find('/')));
}

FilePath FilePath::GetExtension() const {
  const size_t dot = ExtensionStart(text_);
  return dot == npos ? FilePath() : FilePath(text_.substr(dot));
}

std::wstring FilePath::GetFileNameW() const { return Utf8ToWide(GetFileName()); }
std::string FilePath::GetFileName() const { return text_.substr(FileNameStart(text_)); }
std::wstring FilePath::GetStemW() const { return Utf8ToWide(GetStem()); }

std::string FilePath::GetStem() const {
  const size_t name = FileNameStart(text_);
  const size_t dot = ExtensionStart(text_);
  return text_.substr(name, dot == npos ? npos : dot - name);
}

std::wstring FilePath::ToWString() const { return Utf8ToWide(text_); }

bool FilePath::ReplaceExtension(const std::string& extension) {
  if (IsEmpty() || extension.empty()) return false;
  const size_t dot = ExtensionStart(text_);
  if (dot != npos) text_.resize(dot);
  if (extension.front() != '.') text_ += '.';
  text_ += extension.c_str();
  return true;
}

bool FilePath::ReplaceExtension(const std::wstring& extension) {
  return ReplaceExtension(FromWide(extension.c_str()));
}

void FilePath::ToAbsolute(const FilePath& base) {
  if (IsEmpty()) return;
  text_ = JoinAbsolute(NormalNames(Absolute(text_, base.text_)));
}

int FilePath::Compare(const char* begin, const char* end) const {
  const fs::path other = begin && end && begin < end ? fs::path(begin, end) : fs::path();
  return fs::path(text_).compare(other);
}

void FilePath::RelativeTo(const FilePath& base) {
  if (IsEmpty()) return;
  const std::vector<std::string> names = NormalNames(Absolute(text_, {}));
  const std::vector<std::string> baseNames = NormalNames(Absolute(base.text_, {}));
  size_t common = 0;
  while (common < names.size() && common < baseNames.size() && names[common] == baseNames[common]) {
    ++common;
  }
  std::string relative;
  for (size_t i = common; i < baseNames.size(); ++i) AppendText(relative, "..");
  for (size_t i = common; i < names.size(); ++i) AppendText(relative, names[i]);
  text_ = relative;
}

bool FilePath::CreateDirectories() const {
  if (IsEmpty()) return false;
  boost::system::error_code ec;
  if (fs::is_directory(fs::status(text_, ec))) return true;
  fs::create_directories(text_, ec);
  return !ec && fs::is_directory(fs::status(text_, ec));
}

bool FilePath::ListDirectory(std::vector<FilePath>& out, bool includeFiles) const {
  boost::system::error_code ec;
  if (IsEmpty() || !fs::is_directory(fs::status(text_, ec))) return false;
  for (fs::directory_iterator entry(text_, ec), end; !ec && entry != end; entry.increment(ec)) {
    boost::system::error_code statusError;
    if (includeFiles || fs::is_directory(fs::status(entry->path(), statusError))) {
      out.emplace_back(entry->path().string());
    }
  }
  return !ec;
}

bool FilePath::FindFiles(const std::wstring& expression, std::vector<FilePath>& out) const {
  try {
    boost::system::error_code ec;
    if (IsEmpty() || !fs::is_directory(fs::status(text_, ec))) return false;
    const boost::wregex pattern(expression);
    for (fs::directory_iterator entry(text_, ec), end; !ec && entry != end; entry.increment(ec)) {
      boost::system::error_code statusError;
      if (!fs::is_regular_file(fs::status(entry->path(), statusError))) continue;
      const std::wstring name = Utf8ToWide(entry->path().filename().string());
      if (!name.empty() && boost::regex_match(name, pattern)) {
        out.emplace_back(entry->path().string());
      }
    }
    return !ec;
  } catch (const std::exception&) {
    return false;
  }
}

bool FilePath::Remove() const {
  boost::system::error_code ec;
  const fs::file_status status = fs::symlink_status(text_, ec);
  if (IsEmpty() || !fs::exists(status)) return false;
  if (fs::is_directory(status)) {
    fs::remove_all(text_, ec);
  } else {
    fs::remove(text_, ec);
  }
  return !ec;
}

bool FilePath::Rename(const FilePath& target) const {
  if (IsEmpty() || target.IsEmpty()) return false;
  boost::system::error_code ec;
  fs::rename(text_, target.text_, ec);
  if (!ec) return true;
  if (ec != boost::system::errc::cross_device_link) return false;
  return MoveAcrossFileSystems(text_, target.text_);
}

bool FilePath::CopyDirectoryTree(const FilePath& target, bool replace, bool topFile) const {
  if (IsEmpty() || target.IsEmpty()) return false;
  return CopyTree(text_, target.text_, replace, topFile);
}

FilePath FilePath::MakeUniqueTempPath(const std::wstring& prefix, bool create, bool asFolder) {
  boost::system::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  if (ec || temporary.empty()) return {};
  FilePath path(temporary.string());
  const std::string identifier = utUuid(utUuid::CreationTag{}).ToString();
  const std::string narrowPrefix = FromWide(prefix.c_str());
  if (narrowPrefix.empty()) {
    path.Append(identifier);
  } else {
    path.Append(narrowPrefix);
    path.Concat(identifier);
  }
  if (!create) return path;
  if (asFolder) {
    if (!path.GetParent().CreateDirectories() || ::mkdir(path.text_.c_str(), 0700) != 0) return {};
  } else {
    const int fd = ::open(path.text_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    ::close(fd);
  }
  return path;
}

bool FilePath::Open(std::ifstream& stream, std::ios_base::openmode mode) const {
  return OpenStream(stream, text_, mode | std::ios_base::in);
}
bool FilePath::Open(std::wifstream& stream, std::ios_base::openmode mode) const {
  return OpenStream(stream, text_, mode | std::ios_base::in);
}
bool FilePath::Open(std::ofstream& stream, std::ios_base::openmode mode) const {
  return OpenStream(stream, text_, mode | std::ios_base::out);
}
bool FilePath::Open(std::wofstream& stream, std::ios_base::openmode mode) const {
  return OpenStream(stream, text_, mode | std::ios_base::out);
}
bool FilePath::Open(std::fstream& stream, std::ios_base::openmode mode) const {
  return OpenStream(stream, text_, mode);
}
bool FilePath::Open(std::wfstream& stream, std::ios_base::openmode mode) const {
  return OpenStream(stream, text_, mode);
}

std::FILE* FilePath::OpenFile(const char* mode) const {
  if (!mode || IsEmpty()) return nullptr;
  return std::fopen(text_.c_str(), mode);
}

void MakeSafeFileName(std::wstring& name) {
  Trim(name);
  const std::wstring unsafe = L":\"\\/'<>?*|^";
  const bool dotsOnly = !name.empty() && name.find_first_not_of(L'.') == std::wstring::npos;
  for (wchar_t& c : name) {
    if (dotsOnly || c < 0x20 || c == 0x7F || unsafe.find(c) != std::wstring::npos) c = L'_';
  }
}
