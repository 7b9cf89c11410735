// The licences text names every library that the feedwell program links.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/TemporaryFolder.h"

namespace {

std::vector<std::string> NeededLibraries(const std::string& program) {
  std::vector<std::string> libraries;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("readelf -d '" + program + "'").c_str(), "r"), pclose);
  if (!pipe) return libraries;
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), pipe.get())) {
    const std::string text = line.data();
    const size_t open = text.find("(NEEDED)");
    if (open == std::string::npos) continue;
    const size_t begin = text.find('[', open), end = text.find(']', open);
    if (begin != std::string::npos && end != std::string::npos) libraries.push_back(text.substr(begin + 1, end - begin - 1));
  }
  return libraries;
}

}  // namespace

TEST(LicencesText, NamesEveryLinkedLibrary) {
  // Library file prefix -> the name its licence section carries.
  const std::vector<std::pair<std::string, std::string>> projects = {
      {"libwx_", "wxWidgets"},     {"libboost_", "Boost"},    {"libspdlog", "spdlog"},
      {"libfmt", "{fmt}"},         {"libssl", "OpenSSL"},     {"libcrypto", "OpenSSL"},
      {"libcups", "CUPS"},         {"libstdc++", "libstdc++"}, {"libgcc_s", "libgcc_s"},
      {"libm.", "libm"},           {"libc.", "libc"},         {"ld-linux", "ld-linux"},
      {"libgtk-3", "GTK 3"},       {"libgdk-3", "GTK 3"},     {"libglib-2.0", "GLib"},
      {"libgobject-2.0", "GObject"}, {"libX11", "libX11"}};
  const std::string text = TemporaryFolder::ReadFile(std::string(FEEDWELL_BUILD_FOLDER) + "/licenses.txt");
  ASSERT_FALSE(text.empty());
  const std::vector<std::string> needed = NeededLibraries(FEEDWELL_PROGRAM);
  ASSERT_FALSE(needed.empty());
  for (const std::string& library : needed) {
    // A sanitizer build links the sanitizers' run-time libraries; they are never shipped.
    if (library.rfind("libasan", 0) == 0 || library.rfind("libubsan", 0) == 0 ||
        library.rfind("libtsan", 0) == 0)
      continue;
    const std::string* name = nullptr;
    for (const auto& [prefix, project] : projects)
      if (library.rfind(prefix, 0) == 0) name = &project;
    ASSERT_TRUE(name) << library << " is linked but has no licence section; add one to feedwell/app/licenses.txt";
    EXPECT_NE(std::string::npos, text.find(*name)) << library;
  }
}
