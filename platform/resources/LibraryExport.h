#pragma once
// Marks a function as an export of a shared library that a main program loads with dlopen: a plain
// C name, visible although the library hides everything else.

#define LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))
