/*
 * Wraps the dynamic loader for tests: the constructor opens the library, lookups go through its
 * handle, and the destructor gives the handle back. Problems become non-fatal test failures, so
 * the caller runs on and has to cope with a null result.
 */
#include "testing/LoadedLibrary.h"

#include <sstream>

#include <gtest/gtest.h>

#include "testing/RunCommand.h"

namespace {

std::string LoaderError() {
  const char* text = ::dlerror();
  return text ? text : "no loader error";
}

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& path, int flags)
    : handle_(::dlopen(path.empty() ? nullptr : path.c_str(), flags)) {
  if (handle_ == nullptr) ADD_FAILURE() << "cannot load " << path << ": " << LoaderError();
}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* LoadedLibrary::Symbol(const char* name) const {
  void* symbol = handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
  if (symbol == nullptr) ADD_FAILURE() << "no export " << name << ": " << LoaderError();
  return symbol;
}

bool LoadedLibrary::IsLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only for a library already in memory, but that handle counts as a
  // reference and must be closed again.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

std::set<std::string> LoadedLibrary::ExportedNames(const std::string& path) {
  std::string listing;
  EXPECT_EQ(0, RunCommand("nm -D --defined-only " + ShellQuote(path), listing)) << path;
  // Lines of address, type and name.
  std::set<std::string> names;
  std::istringstream lines(listing);
  std::string address, type, name;
  while (lines >> address >> type >> name) {
    if (name[0] != '_') names.insert(name);
  }
  return names;
}
