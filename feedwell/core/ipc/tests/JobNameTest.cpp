#include "feedwell/core/ipc/JobName.h"

#include <gtest/gtest.h>

namespace {

const std::string kReplaced = "\xEF\xBF\xBD";  // U+FFFD

struct NameCase {
  const char* what;
  std::string name;
  std::string shown;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class NamesToShow : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamesToShow, HoldNoControlAndOnlyValidUtf8) {
  const NameCase& c = GetParam();
  const std::string shown = NameFitToShow(c.name);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(NameFitToShow(shown), shown) << "what is fit already stays as it is";
  EXPECT_GE(shown.size(), c.name.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamesToShow,
    ::testing::Values(
        NameCase{"Plain", "part.nc", "part.nc"},
        NameCase{"Letters beyond ASCII", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.nc",
                 "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.nc"},
        NameCase{"Joined emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xA7.nc",
                 "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x94\xA7.nc"},
        NameCase{"C0 controls", std::string("a\0b\tc\nd\re\x1b[2Jf.nc", 17),
                 "a" + kReplaced + "b" + kReplaced + "c" + kReplaced + "d" + kReplaced + "e" + kReplaced + "[2Jf.nc"},
        NameCase{"Delete", "a\x7F.nc", "a" + kReplaced + ".nc"},
        NameCase{"C1 controls", "a\xC2\x85" "b\xC2\x9B" "c.nc", "a" + kReplaced + "b" + kReplaced + "c.nc"},
        NameCase{"Right-to-left override", "x\xE2\x80\xAEgpj.nc", "x" + kReplaced + "gpj.nc"},
        NameCase{"Embeddings and the pop", "\xE2\x80\xAA" "a\xE2\x80\xAB" "b\xE2\x80\xAC" "c\xE2\x80\xAD.nc",
                 kReplaced + "a" + kReplaced + "b" + kReplaced + "c" + kReplaced + ".nc"},
        NameCase{"Isolates", "\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9.nc",
                 kReplaced + "a" + kReplaced + "b" + kReplaced + "c" + kReplaced + ".nc"},
        NameCase{"Marks", "a\xE2\x80\x8E" "b\xE2\x80\x8F" "c\xD8\x9C.nc",
                 "a" + kReplaced + "b" + kReplaced + "c" + kReplaced + ".nc"},
        NameCase{"Line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9.nc",
                 "a" + kReplaced + "b" + kReplaced + ".nc"},
        // Not UTF-8: each byte is the Latin-1 character of its value, as for any text of unknown origin;
        // those that are C1 controls are replaced.
        NameCase{"Latin-1", "caf\xE9.nc", "caf\xC3\xA9.nc"},
        NameCase{"Invalid UTF-8 with C1 bytes", "a\x85\xFF\x9B.nc", "a" + kReplaced + "\xC3\xBF" + kReplaced + ".nc"},
        NameCase{"Cut character", "part\xE2\x80.nc", "part\xC3\xA2" + kReplaced + ".nc"},
        NameCase{"Replacement character", "a" + kReplaced + ".nc", "a" + kReplaced + ".nc"},
        NameCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The bound is that of the name as it is shown: a character replaced takes the replacement's
// three bytes.
TEST(JobName, IsBoundAsItIsShown) {
  EXPECT_FALSE(JobNameRefusal(std::string(255, 'n')).has_value());
  EXPECT_EQ(JobNameRefusal(std::string(256, 'n')),
            "its name is 256 bytes long, and a job's name may hold at most 255 bytes, as a file name may");
  EXPECT_EQ(JobNameRefusal(std::string(254, 'n') + "\x01"),
            "its name is 257 bytes long once the characters that cannot be shown are replaced, and a job's name may "
            "hold at most 255 bytes, as a file name may");
  EXPECT_EQ(JobNameRefusal(std::string(4 << 20, 'n')),
            "its name is 4194304 bytes long, and a job's name may hold at most 255 bytes, as a file name may");
}

TEST(JobName, MessagesShowTheBeginningFitToShow) {
  EXPECT_EQ(JobNameForMessage(std::string(300, 'n')), std::string(48, 'n') + "...");
  // Cut where a character begins.
  EXPECT_EQ(JobNameForMessage(std::string(47, 'n') + "\xC3\xA9" + std::string(300, 'n')), std::string(47, 'n') + "...");
  EXPECT_EQ(JobNameForMessage("\x1b[31m" + std::string(300, 'n')), kReplaced + "[31m" + std::string(43, 'n') + "...");
  EXPECT_EQ(JobNameForMessage("x\xE2\x80\xAEgpj.nc"), "x" + kReplaced + "gpj.nc");
}

}  // namespace
