/*
 * Gives a test a folder of its own under a unique name, with files written and read byte for byte,
 * and deletes the whole tree when the object goes.
 */
#include "testing/TemporaryFolder.h"

#include <sys/time.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (boost::filesystem::temp_directory_path() / "test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the name needs a writable buffer and path_ takes it
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  boost::system::error_code ignored;
  boost::filesystem::remove_all(path_, ignored);
}

boost::filesystem::path TemporaryFolder::WriteFile(const std::string& relative,
                                                   const std::string& content) const {
  const boost::filesystem::path file = path_ / relative;
  boost::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file.string(), std::ios::binary);
  stream << content;
  return file;
}

std::string TemporaryFolder::ReadFile(const boost::filesystem::path& file) {
  std::ifstream stream(file.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void TemporaryFolder::SetWriteTime(const boost::filesystem::path& file, std::time_t seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimes(file.c_str(), times) != 0) throw std::runtime_error("utimes failed");
}
