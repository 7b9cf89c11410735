#pragma once
// Declares the bytes that embed_files (cmake/ProjectOptions.cmake) compiles into a target from
// one file: embedded::<symbol>[] and embedded::<symbol>_size.

#include <cstddef>

#define EMBEDDED_RESOURCE_FILE(symbol)     \
  namespace embedded {                     \
  extern const unsigned char symbol[];     \
  extern const std::size_t symbol##_size;  \
  }
