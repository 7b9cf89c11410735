/*
 * Returns fixed texts, the version's composed through a stream.
 */
#include "feedwell/core/ProgramIdentity.h"

#include <locale>
#include <sstream>

std::wstring GetProgramDisplayName() { return L"Dorvane Feedwell"; }

std::wstring GetVersionText() {
  std::wostringstream text;
  // Keeps the decimal point whatever the global locale: 3.03, never 3,03.
  text.imbue(std::locale::classic());
  text << 3.03 << L" (Build " << L"208" << L"." << L"12326" << L"." << L"1475" << L")";
  return text.str();
}

std::wstring GetBuildDate() { return L"Jun 15 2023"; }
