#pragma once
// A shared library loaded with dlopen as a main program loads it, unloaded on destruction; an
// empty path stands for the main program itself. A library that cannot be loaded is a test
// failure; the object then holds no handle.

#include <dlfcn.h>

#include <set>
#include <string>

class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path, int flags = RTLD_NOW | RTLD_LOCAL);
  ~LoadedLibrary();

  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  void* Handle() const { return handle_; }

  // The export of this name as a pointer to Function (a function type); null and a test failure
  // when the library does not export it.
  template <typename Function>
  Function* Find(const char* name) const {
    return reinterpret_cast<Function*>(Symbol(name));
  }

  // True while the library is in the process's memory.
  static bool IsLoaded(const std::string& path);
  // The names of the functions and data that the library file exports, without the names that
  // begin with '_' (those of the toolchain and the sanitizers).
  static std::set<std::string> ExportedNames(const std::string& path);

 private:
  void* Symbol(const char* name) const;

  void* handle_ = nullptr;
};
