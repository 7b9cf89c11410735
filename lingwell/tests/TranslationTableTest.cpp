// The translation table's data file and the check that the build makes of it.
#include <string>

#include <gtest/gtest.h>

#include "lingwell/TranslationTable.h"
#include "testing/RunCommand.h"
#include "testing/TemporaryFolder.h"

namespace {

using lingwell::IsSearchable;
using lingwell::TranslationRecord;

// Each table that is refused breaks one rule of the good ones: hashes that rise strictly, a
// reserved field of 0, and a last record of 0xFFFFFFFF with zeros after it. The end record alone
// passes as an empty table, while a count of 0 fails because it leaves no end record.
TEST(TranslationTable, IsSearchableOnlyRisingStrictlyToTheEndRecord) {
  const TranslationRecord good[] = {{1, 0, 0, 14}, {2, 0, 100, 1}, {0xFFFFFFFF, 0, 0, 0}};
  const TranslationRecord endOnly[] = {{0xFFFFFFFF, 0, 0, 0}};
  const TranslationRecord equalHashes[] = {{2, 0, 0, 14}, {2, 0, 0, 15}, {0xFFFFFFFF, 0, 0, 0}};
  const TranslationRecord falling[] = {{3, 0, 0, 14}, {2, 0, 0, 15}, {0xFFFFFFFF, 0, 0, 0}};
  const TranslationRecord noEnd[] = {{1, 0, 0, 14}, {2, 0, 0, 15}};
  const TranslationRecord endNamingAString[] = {{1, 0, 0, 14}, {0xFFFFFFFF, 0, 0, 7}};
  const TranslationRecord reservedSet[] = {{1, 5, 0, 14}, {0xFFFFFFFF, 0, 0, 0}};
  EXPECT_TRUE(IsSearchable(good, 3));
  EXPECT_TRUE(IsSearchable(endOnly, 1));
  EXPECT_FALSE(IsSearchable(good, 0));
  EXPECT_FALSE(IsSearchable(equalHashes, 3));
  EXPECT_FALSE(IsSearchable(falling, 3));
  EXPECT_FALSE(IsSearchable(noEnd, 2));
  EXPECT_FALSE(IsSearchable(endNamingAString, 2));
  EXPECT_FALSE(IsSearchable(reservedSet, 2));
}

// Runs the generator script as the build would, with cmake -P, on a data file in the test's own
// temporary folder.
class TranslationTableScript : public testing::Test {
 protected:
  // The script's exit status for a data file of this content; `source` gets what it wrote.
  int Generate(const std::string& content, std::string& source) {
    const std::string input = folder_.WriteFile("table.txt", content).string();
    const std::string output = (folder_.Path() / "table.cpp").string();
    std::string messages;
    // CMake reports errors on stderr, so 2>&1 is what brings them into messages for the refusal
    // test.
    const int status = RunCommand(ShellQuote(CMAKE_PROGRAM) + " -DINPUT=" + ShellQuote(input) +
                                      " -DOUTPUT=" + ShellQuote(output) + " -P " +
                                      ShellQuote(TRANSLATION_TABLE_SCRIPT) + " 2>&1",
                                  messages);
    source = status == 0 ? TemporaryFolder::ReadFile(output) : messages;
    return status;
  }

  TemporaryFolder folder_;
};

TEST_F(TranslationTableScript, WritesOneRecordPerLineOfFourNumbers) {
  std::string source;
  // One input gathers the awkward forms: a semicolon, which CMake takes as a list separator, a
  // CRLF ending, a blank line, tabs, and a last line without a newline.
  ASSERT_EQ(0, Generate("# heading; with a semicolon\n0x000db316 0 347 2538  # a comment\r\n\n"
                        "  4000000000\t0\t0\t61445\n0xFFFFFFFF 0 0 0",
                        source));
  // Numbers keep their spelling and gain a u suffix; 4000000000 would not fit a signed 32-bit
  // integer.
  EXPECT_NE(std::string::npos, source.find("{0x000db316u, 0u, 347u, 2538u},\n"
                                           "    {4000000000u, 0u, 0u, 61445u},\n"
                                           "    {0xFFFFFFFFu, 0u, 0u, 0u},\n"));
  // The script's output carries the order check itself, so an unsorted table stops the
  // compilation.
  EXPECT_NE(std::string::npos, source.find("static_assert(IsSearchable("));
}

TEST_F(TranslationTableScript, RefusesLinesThatAreNotFourNumbers) {
  for (const char* line : {"0x1 0 0", "0x1 0 0 1 2", "0x1 0 0 -1", "0x1 0 0 1.5", "0x1 0 zero 1",
                           "0347 0 0 1",  // a leading zero would be read as octal
                           "0x 0 0 1"}) {
    SCOPED_TRACE(line);
    std::string messages;
    EXPECT_NE(0, Generate(std::string("0x0 0 0 14\n") + line + "\n0xFFFFFFFF 0 0 0\n", messages));
    EXPECT_NE(std::string::npos, messages.find("table.txt:2: not a record of four numbers")) << messages;
  }
}

}  // namespace
