#include "feedwell/core/web/ToolpathUpload.h"

#include <gtest/gtest.h>

#include "feedwell/core/ipc/InterprocessNames.h"

namespace {

constexpr const char* kType = "multipart/form-data; boundary=XyZ";

std::string Form(const std::string& disposition, const std::string& content, const std::string& end = "\r\n--XyZ--\r\n") {
  return "--XyZ\r\nContent-Disposition: " + disposition + "\r\nContent-Type: text/plain\r\n\r\n" + content + end;
}

struct UploadCase {
  const char* name;
  std::string contentType;
  std::string body;
  bool accepted;
  std::string jobName;
  std::string content;
};

void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.name; }

class UploadTable : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadTable, Parses) {
  const UploadCase& c = GetParam();
  ToolpathUpload upload;
  ASSERT_EQ(ParseToolpathUpload(c.contentType, c.body, upload), c.accepted);
  if (!c.accepted) return;
  EXPECT_EQ(upload.Name, c.jobName);
  EXPECT_EQ(upload.Content, c.content);
}

const std::string kLf = "G0 X1\nG1 Y2\n";
const std::string kCrLf = "G0 X1\r\nG1 Y2\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, UploadTable,
    ::testing::Values(
        UploadCase{"LineFeedFile", kType, Form(R"(form-data; name="file"; filename="job.nc")", kLf), true, "job.nc", kLf},
        UploadCase{"CrLfFile", kType, Form(R"(form-data; name="file"; filename="job.nc")", kCrLf), true, "job.nc", kCrLf},
        UploadCase{"LastLineWithoutEnd", kType, Form(R"(form-data; filename="a")", "G0\nG1"), true, "a", "G0\nG1"},
        UploadCase{"LineFeedFraming", kType,
                   "--XyZ\nContent-Disposition: form-data; filename=\"a\"\n\nG0\nG1\n\n--XyZ--\n", true, "a", "G0\nG1\n"},
        UploadCase{"EmptyFile", kType, Form(R"(form-data; filename="a")", ""), true, "a", ""},
        UploadCase{"BinaryBytes", kType, Form(R"(form-data; filename="b")", std::string("\0\xff\r\x01", 4)), true, "b",
                   std::string("\0\xff\r\x01", 4)},
        UploadCase{"NoFileName", kType, Form(R"(form-data; name="file")", kLf), true, "NO FILENAME!", kLf},
        UploadCase{"NotFormData", kType, Form(R"(attachment; filename="a")", kLf), true, "NO FILENAME!", kLf},
        UploadCase{"NoDisposition", kType, "--XyZ\r\nContent-Type: text/plain\r\n\r\nG0\r\n--XyZ--\r\n", true,
                   "NO FILENAME!", "G0"},
        UploadCase{"DispositionNameCaseFolded", kType,
                   "--XyZ\r\ncontent-disposition: form-data; filename=\"c\"\r\n\r\nG0\r\n--XyZ--\r\n", true, "c", "G0"},
        UploadCase{"UnquotedFileName", kType, Form("form-data; filename=job.nc", kLf), true, "job.nc", kLf},
        UploadCase{"SemicolonInQuotedName", kType, Form(R"(form-data; filename="a;b.nc"; name="f")", kLf), true,
                   "a;b.nc", kLf},
        UploadCase{"FirstFileNameWins", kType, Form(R"(form-data; filename="one"; filename="two")", kLf), true, "one",
                   kLf},
        UploadCase{"ParameterWithoutValueSkipped", kType, Form(R"(form-data; flag; filename="a")", kLf), true, "a", kLf},
        UploadCase{"DelimiterWithTrailingBlanks", kType,
                   "--XyZ  \r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\nG0\r\n--XyZ--\r\n", true, "a", "G0"},
        UploadCase{"OnlyFirstPartIsTaken", kType,
                   Form(R"(form-data; filename="a")", "first", "\r\n--XyZ\r\nContent-Disposition: form-data; "
                                                             "filename=\"b\"\r\n\r\nsecond\r\n--XyZ--\r\n"),
                   true, "a", "first"},
        UploadCase{"DelimiterLikeTextInsideContent", kType, Form(R"(form-data; filename="a")", "--XyZx\n--XyZ-\n"),
                   true, "a", "--XyZx\n--XyZ-\n"},
        UploadCase{"PathReducedToItsLastComponent", kType, Form(R"(form-data; filename="../../etc/evil.nc")", kLf),
                   true, "evil.nc", kLf},
        UploadCase{"WindowsPathReduced", kType, Form(R"(form-data; filename="C:\\jobs\\part.nc")", kLf), true,
                   "part.nc", kLf},
        // A client sends a path's backslashes as they are; only a quotation mark or a backslash is escaped.
        UploadCase{"WindowsPathAsClientsSendIt", kType, Form(R"(form-data; filename="C:\x\y.nc")", kLf), true, "y.nc",
                   kLf},
        UploadCase{"EscapedQuotationMark", kType, Form(R"(form-data; filename="a\"b.nc")", kLf), true, "a\"b.nc", kLf},
        UploadCase{"EscapedBackslashAtTheEnd", kType, Form(R"(form-data; filename="jobs\\")", kLf), true,
                   "NO FILENAME!", kLf},
        // Made fit to show by the route, not here.
        UploadCase{"ControlCharactersKept", kType, Form("form-data; filename=\"ev\ril\x7f\x01.nc\"", kLf), true,
                   "ev\ril\x7f\x01.nc", kLf},
        UploadCase{"NothingLeftOfTheName", kType, Form(R"(form-data; filename="jobs/..")", kLf), true,
                   "NO FILENAME!", kLf},
        UploadCase{"EmptyFileName", kType, Form(R"(form-data; filename="")", kLf), false, "", ""},
        UploadCase{"UnterminatedQuote", kType, Form(R"(form-data; filename="abc)", kLf), false, "", ""},
        UploadCase{"TruncatedNoClosingDelimiter", kType, Form(R"(form-data; filename="a")", kLf, ""), false, "", ""},
        UploadCase{"TruncatedAfterAPlainDelimiter", kType, Form(R"(form-data; filename="a")", kLf, "\r\n--XyZ\r\n"),
                   false, "", ""},
        UploadCase{"TruncatedInPartHeaders", kType, "--XyZ\r\nContent-Disposition: form-data", false, "", ""},
        UploadCase{"Preamble", kType, "preamble\r\n" + Form(R"(form-data; filename="a")", kLf), false, "", ""},
        UploadCase{"EmptyBody", kType, "", false, "", ""},
        UploadCase{"WrongType", "multipart/mixed; boundary=XyZ", Form(R"(form-data; filename="a")", kLf), false, "",
                   ""},
        UploadCase{"NoSpaceBeforeBoundary", "multipart/form-data;boundary=XyZ", Form(R"(form-data; filename="a")", kLf),
                   false, "", ""},
        UploadCase{"EmptyBoundary", "multipart/form-data; boundary=", "--\r\n\r\n\r\n----\r\n", false, "", ""}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

TEST(ToolpathUpload, LargeJobKeepsEveryByte) {
  std::string content;
  for (int i = 0; i < 200000; ++i) content += "G1 X" + std::to_string(i) + "\n";
  ToolpathUpload upload;
  ASSERT_TRUE(ParseToolpathUpload(kType, Form(R"(form-data; filename="big.nc")", content), upload));
  EXPECT_TRUE(upload.Content == content);
}

// The largest job is the one that a queue message "DATA", its name and the file would fill exactly.
TEST(ToolpathUpload, LargestJobIsTheOneThatFillsAQueueMessage) {
  for (const std::string name : {"job.nc", "NO FILENAME!", "a"}) {
    EXPECT_EQ(MaxToolpathBytes(name), kQueueMessageSize - std::string("DATA\n\n").size() - name.size()) << name;
  }
  EXPECT_EQ(MaxToolpathBytes(std::string(kQueueMessageSize, 'n')), 0u);
}

TEST(ToolpathUpload, TooLargeTextStatesTheLimit) {
  const ToolpathUpload upload{"job.nc", std::string(kQueueMessageSize, 'G')};
  EXPECT_EQ(TooLargeText(upload),
            "The toolpath is too large: it holds 5242880 bytes, and a job named \"job.nc\" may hold at most 5242868 "
            "bytes (5 MiB, 5242880 bytes, less 6 bytes and the length of its name).\n");
}

}  // namespace
