/*
 * Checks how a text file of machine directives is read into a parameter list. Each test writes its
 * content to a temporary file, has the list parse it, then looks at the return value, the entries
 * held and the errors that a collecting target received from the shared logger. Entries are added
 * as lines are read, so those before a bad line remain while nothing after it is read. The list is
 * not emptied between parses, so a test that parses repeatedly clears it when counts matter.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/applog/utLogger.h"
#include "foundation/parameters/utParameterList.h"
#include "testing/CollectingLogTarget.h"
#include "testing/TemporaryFolder.h"

namespace {

class ParameterDirectives : public ::testing::Test {
 protected:
  ParameterDirectives() { utLogger::GetInstance()->AddTarget(&log_); }

  // Writes the file and reads it into list_.
  bool Parse(const std::string& content) {
    path_ = folder_.WriteFile("machine.txt", content).string();
    return list_.ParseMachineDirectives(std::wstring(path_.begin(), path_.end()).c_str());
  }
  // The message expected for a bad line. Lines count from 1, with comments and blank lines
  // included. It uses the path of the latest Parse, so it is called after that.
  std::wstring Invalid(int line) const {
    return L"Invalid machine directive on line " + std::to_wstring(line) + L" of file\n" +
           std::wstring(path_.begin(), path_.end());
  }
  std::vector<std::wstring> Errors() const { return log_.Texts(utLogMessage::kError); }

  TemporaryFolder folder_;
  std::string path_;
  utParameterList list_;
  CollectingLogTarget log_;
};

TEST_F(ParameterDirectives, EntriesAppendedInOrder) {
  ASSERT_TRUE(
      Parse("; spindle set-up\n"
            "\n"
            "  b|Spindle=true \r\n"
            "\tD|Feed = 2.5\n"
            "S|Name=\"Router\tone\"\n"
            "i|Passes=3\n"
            "i|passes=4"));
  // Seven lines less one comment and one blank line. Both spellings of Passes are counted, and the
  // look-up below, which ignores case, finds the earlier one. The last line needs no line end.
  EXPECT_EQ(list_.GetCount(), 5);
  EXPECT_TRUE(list_.GetBool(L"Spindle", false, false));
  EXPECT_EQ(list_.GetDouble(L"Feed", 0, false), 2.5);
  EXPECT_STREQ(list_.GetString(L"Name", L"", false), L"Routerone") << "tabs go everywhere";
  EXPECT_EQ(list_.GetInt(L"PASSES", 0, false), 3) << "a name given twice is held twice";
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ParameterDirectives, AnUnknownLetterStopsTheReading) {
  EXPECT_FALSE(Parse("b|A=1\ni|B=2\nx|C=3\ni|D=4\n"));
  EXPECT_EQ(Errors(), std::vector<std::wstring>{Invalid(3)});
  EXPECT_EQ(list_.GetCount(), 2) << "lines 1 and 2 stay";
  EXPECT_FALSE(list_.Contains(L"D", utParameter::kInt));
}

TEST_F(ParameterDirectives, RejectedLines) {
  struct Case {
    const char* content;
    int line;
  };
  const Case cases[] = {
      {"b|On=YES\n", 1}, {"i|A=1\ni|Count=\n", 2}, {"; fine\ni|A=1.5\n", 2},
      {"d|A=\n", 1},     {"Flag=1\n", 1},          {"i|A=1\n\xFF\xFE\n", 2},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    list_.RemoveAll();
    // The target keeps messages from earlier cases, so each case checks that exactly one was
    // added.
    const size_t before = Errors().size();
    EXPECT_FALSE(Parse(c.content));
    ASSERT_EQ(Errors().size(), before + 1);
    EXPECT_EQ(Errors().back(), Invalid(c.line));
  }
}

TEST_F(ParameterDirectives, AnOverlongLineIsRejectedWhole) {
  // 1500 characters: a comment whose tail, read as a line of its own, would be an entry.
  const std::string comment = ";" + std::string(1021, '-') + "i|Phantom=1" + std::string(467, ' ');
  // 1 + 1021 + 11 + 467 = 1500, which puts the entry right after the first 1022 characters.
  ASSERT_EQ(comment.size(), 1500u);
  EXPECT_FALSE(Parse("i|A=1\n" + comment + "\ni|B=2\n"));
  EXPECT_EQ(Errors(), std::vector<std::wstring>{Invalid(2)});
  EXPECT_EQ(list_.GetCount(), 1);
  EXPECT_FALSE(list_.Contains(L"Phantom", utParameter::kInt));

  // The longest line that fits: 1021 characters before its line end (a CR not counted).
  list_.RemoveAll();
  // The prefix "s|N=" takes 4 of the 1021 characters.
  const std::string longest = "s|N=" + std::string(1021 - 4, 'v');
  // The third line has 1022 characters and still passes, because no line end follows it. The same
  // line with a line end is refused below.
  EXPECT_TRUE(Parse(longest + "\r\n" + longest + "\n" + longest + "x"));
  EXPECT_EQ(list_.GetCount(), 3);
  EXPECT_FALSE(Parse(longest + "x\n"));
}

TEST_F(ParameterDirectives, MissingFilesAndEmptyOnes) {
  EXPECT_FALSE(list_.ParseMachineDirectives(nullptr));
  EXPECT_FALSE(list_.ParseMachineDirectives(L""));
  EXPECT_FALSE(list_.ParseMachineDirectives(L"/no/such/directives.txt"));
  const std::string folder = folder_.Native();
  // A folder exists but cannot be read as a file, so it must fail just like a missing path.
  EXPECT_FALSE(list_.ParseMachineDirectives(std::wstring(folder.begin(), folder.end()).c_str()))
      << "a folder";
  EXPECT_TRUE(Errors().empty()) << "no message for these";
  // An empty file is a success without entries, unlike a file that cannot be read.
  EXPECT_TRUE(Parse(""));
  EXPECT_TRUE(Parse("; only a comment\n\n   \n"));
  EXPECT_EQ(list_.GetCount(), 0);
}

}  // namespace
