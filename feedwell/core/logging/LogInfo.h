#pragma once
// Logs one wide text at info level on a named logger, as it stands; never throws.

#include <string>

void LogInfo(const std::string& loggerName, const wchar_t* message);
