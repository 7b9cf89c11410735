#pragma once
// A fresh folder below the system's temporary folder, removed with everything in it on destruction.

#include <ctime>
#include <string>

#include <boost/filesystem/path.hpp>

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();

  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const boost::filesystem::path& Path() const { return path_; }
  std::string Native() const { return path_.string(); }
  // Writes a file below the folder (creating parent folders) and returns its path.
  boost::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;
  static std::string ReadFile(const boost::filesystem::path& file);
  // Sets the last access and write times (seconds since 1970).
  static void SetWriteTime(const boost::filesystem::path& file, std::time_t seconds);

 private:
  boost::filesystem::path path_;
};
