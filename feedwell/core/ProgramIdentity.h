#pragma once
// Feedwell's identity texts, for the start-up log line and the About box.

#include <string>

std::wstring GetProgramDisplayName();  // "Dorvane Feedwell"
std::wstring GetVersionText();         // "3.03 (Build 208.12326.1475)"
std::wstring GetBuildDate();           // "Jun 15 2023"
