// TranslateString through the library and a translated module, both loaded as the main program
// loads them.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lingwell/Lingwell.h"
#include "testing/LoadedLibrary.h"
#include "testing/SimultaneousCalls.h"

namespace {

// Fills the buffer before each call, so that any character the library writes out of place shows
// up. No expected translation contains it.
constexpr wchar_t kUntouched = L'#';
constexpr size_t kBufferSize = 40;

// One call and its expected result. A count of 0 is ambiguous, so translation tells an empty text
// with its terminator (L"") from a call that wrote nothing (null).
struct TranslationCase {
  const char* what;
  const wchar_t* text;
  int32_t capacity;
  int32_t count;
  const wchar_t* translation;  // the buffer's start, terminated; null: the buffer is untouched
};

// Reads only the translation of the case. For "Open" cut at capacity 3 the start is two letters
// and the terminator, and the other 37 characters must still be the fill. With a null translation
// the start is empty and all 40 must be.
void ExpectBuffer(const TranslationCase& c, const std::wstring& buffer) {
  const std::wstring start = c.translation ? std::wstring(c.translation) + L'\0' : std::wstring();
  EXPECT_EQ(start, buffer.substr(0, start.size()));
  EXPECT_EQ(std::wstring(kBufferSize - start.size(), kUntouched), buffer.substr(start.size()));
}

// Each test gets its own fixture object and so loads the translated module afresh; the library
// under test is opened in the test body, since the tests use two different builds of it.
class TranslateStringTest : public testing::Test {
 protected:
  // The text's translation into a buffer of kBufferSize, with the count the call gave.
  std::wstring Translate(LoadedLibrary& library, const wchar_t* text, int32_t capacity,
                         int32_t& count, void* module) {
    std::wstring buffer(kBufferSize, kUntouched);
    auto* translate = library.Find<decltype(TranslateString)>("TranslateString");
    // If the export is not found, the count becomes -1. No case expects that value, so the test
    // fails without calling through a null pointer.
    count = translate ? translate(module, text, buffer.data(), capacity) : -1;
    return buffer;
  }

  void ExpectTranslations(LoadedLibrary& library, const std::vector<TranslationCase>& cases) {
    for (const TranslationCase& c : cases) {
      // Adds the case's description to any failure below, which would otherwise show only the
      // shared lines.
      SCOPED_TRACE(c.what);
      int32_t count = -1;
      const std::wstring buffer = Translate(library, c.text, c.capacity, count, module_.Handle());
      EXPECT_EQ(c.count, count);
      ExpectBuffer(c, buffer);
    }
  }

  LoadedLibrary module_{TRANSLATED_MODULE_FIXTURE};
};

TEST_F(TranslateStringTest, FindsStringsAndDialogControlsThroughTheTable) {
  LoadedLibrary lingwell(LINGWELL_FIXTURE_TABLE_LIBRARY);
  // The counts are in wchar_t, and a character beyond 16 bits is one of them: at capacity 8,
  // "Notiz " gives six and the symbol the seventh, leaving one place for the terminator. The end
  // record's row matters because that record's zero fields, if followed, would lead to string 0 of
  // the module.
  const std::vector<TranslationCase> cases = {
      {"a string", L"Open", 32, 6, L"\u00d6ffnen"},
      {"a string cut to capacity - 1 characters", L"Open", 3, 2, L"\u00d6f"},
      {"a capacity of 1 gives the terminator alone", L"Open", 1, 0, L""},
      {"the empty text is searched like any other", L"", 32, 6, L"(leer)"},
      {"texts beyond 16 bits", L"Save note \U0001F4DD", 32, 17, L"Notiz \U0001F4DD speichern"},
      {"cut after a character beyond 16 bits", L"Save note \U0001F4DD", 8, 7, L"Notiz \U0001F4DD"},
      {"a control of a standard template", L"Cancel", 32, 9, L"Abbrechen"},
      {"a control's text cut", L"Cancel", 4, 3, L"Abb"},
      {"a control after one with creation data", L"Next", 32, 6, L"Weiter"},
      {"a control of an extended template", L"Name:", 32, 5, L"Nom :"},
      {"a control the dialog lacks", L"Missing control", 32, 0, nullptr},
      {"a control whose title is an icon", L"Icon", 32, 0, L""},
      {"a dialog the module lacks", L"Missing dialog", 32, 0, nullptr},
      {"a truncated dialog template", L"Broken dialog", 32, 0, nullptr},
      {"a string the module lacks", L"Missing string", 32, 0, nullptr},
      {"a text the table lacks", L"Close", 32, 0, nullptr},
      {"a hash below the first record", L"\uC753\u5AA3", 32, 0, nullptr},
      {"the end record's hash: the module's string 0 is not the translation", L"\u4485\u5918", 32, 0,
       nullptr},
      {"a text with no UTF-16 form", L"Open\xD800", 32, 0, nullptr},
      {"a capacity of 0", L"Open", 0, 0, nullptr},
      {"a capacity of -1", L"Open", -1, 0, nullptr},
      {"no text", nullptr, 32, 0, nullptr},
  };
  ExpectTranslations(lingwell, cases);
}

TEST_F(TranslateStringTest, NeedsAModuleAndABuffer) {
  LoadedLibrary lingwell(LINGWELL_FIXTURE_TABLE_LIBRARY);
  int32_t count = -1;
  // The last argument is the null module. The case's text and capacity only fill the struct here,
  // as ExpectBuffer does not read them.
  ExpectBuffer({"no module", L"Open", 32, 0, nullptr}, Translate(lingwell, L"Open", 32, count, nullptr));
  EXPECT_EQ(0, count);
  // A module without resources of its own: the library itself.
  Translate(lingwell, L"Open", 32, count, lingwell.Handle());
  EXPECT_EQ(0, count);
  auto* translate = lingwell.Find<decltype(TranslateString)>("TranslateString");
  ASSERT_NE(nullptr, translate);
  // Called directly, because Translate always passes a buffer of its own.
  EXPECT_EQ(0, translate(module_.Handle(), L"Open", nullptr, 32));
}

// Uses the library with its full table, where the other tests use one built with a small table.
// Finding the first and last records exercises both ends of the binary search.
TEST_F(TranslateStringTest, TheLibraryCarriesTheFirstAndLastRecordsOfTheFullTable) {
  LoadedLibrary lingwell(LINGWELL_LIBRARY);
  // "Open" has a translation in the other table, so getting none here shows that this library
  // really carries a different one.
  const std::vector<TranslationCase> cases = {
      {"first record: dialog 347, control 2538", L"\u3E11\u848E", 32, 14, L"Erster Eintrag"},
      {"last record: dialog 250, control 1", L"\u2A2F\u7D8F", 32, 15, L"Letzter Eintrag"},
      {"the end record's hash", L"\u4485\u5918", 32, 0, nullptr},
      {"below the first record", L"\uC753\u5AA3", 32, 0, nullptr},
      {"a text of the tests' table only", L"Open", 32, 0, nullptr},
  };
  ExpectTranslations(lingwell, cases);
  // The whole set is compared, so an additional exported symbol fails the test too.
  EXPECT_EQ(std::set<std::string>{"TranslateString"}, LoadedLibrary::ExportedNames(LINGWELL_LIBRARY));
}

TEST_F(TranslateStringTest, TranslatesOnSeveralThreadsAtOnce) {
  LoadedLibrary lingwell(LINGWELL_FIXTURE_TABLE_LIBRARY);
  auto* translate = lingwell.Find<decltype(TranslateString)>("TranslateString");
  ASSERT_NE(nullptr, translate);
  // The first text leads to a string and the second to a dialog control, so both ways of loading a
  // translation run concurrently.
  for (const wchar_t* text : {L"Open", L"Name:"}) {
    const auto [first, second] = CallFromTwoThreadsAtOnce([&] {
      // The buffer is local to each call; the threads share only the library, the module and the
      // source text.
      wchar_t buffer[32];
      translate(module_.Handle(), text, buffer, 32);
      return std::wstring(buffer);
    });
    EXPECT_EQ(first, second);
    // Two empty results would also be equal, so the comparison alone could pass without a
    // translation.
    EXPECT_FALSE(first.empty());
  }
}

}  // namespace
