#pragma once
// How the Exception reply names an exception: its run-time type name and its message joined by a
// colon ("std::runtime_error:no space left"), each taken as UTF-8; a part that is not valid
// UTF-8 is left empty.

#include <exception>
#include <string>

std::wstring ExceptionText(const std::exception& exception);
