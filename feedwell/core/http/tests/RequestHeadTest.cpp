/*
 * Pins down how the text of an HTTP/1.x request head becomes a RequestHead, and which texts are
 * refused with which HeadStatus. Each test hands ParseRequest a whole head, final empty line
 * included, then looks at the parsed fields directly or through HeaderValue. Two further rules are
 * checked on their own: the reading of a Content-Length value and whether the connection stays
 * open after the request.
 */
#include "feedwell/core/http/RequestHead.h"

#include <gtest/gtest.h>

namespace WebServerBase {
namespace {

// The path keeps its query string. Spaces and tabs around a value are trimmed, and names match in
// any case. HeaderValue gives "" both for an empty field and for a missing one, so it cannot tell
// them apart.
TEST(RequestHead, ParsesRequestLineAndFields) {
  RequestHead head;
  ASSERT_EQ(ParseRequest("POST /api/toolpath?x=1 HTTP/1.1\r\nHost: a\r\ncontent-length: 12\r\n"
                             "X-Empty:\r\nX-Spaced: \t padded value \t\r\n\r\n",
                             head),
            HeadStatus::Ok);
  EXPECT_EQ(head.Method, "POST");
  EXPECT_EQ(head.Path, "/api/toolpath?x=1");
  EXPECT_EQ(head.HttpVersion, "1.1");
  EXPECT_EQ(HeaderValue(head.Header, "Content-Length"), "12");
  EXPECT_EQ(HeaderValue(head.Header, "CONTENT-LENGTH"), "12");
  EXPECT_EQ(HeaderValue(head.Header, "X-Empty"), "");
  EXPECT_EQ(HeaderValue(head.Header, "x-spaced"), "padded value");
  EXPECT_EQ(HeaderValue(head.Header, "Missing"), "");
}

// Names that differ only in case share one entry, hence the size of 1. The head also ends its
// lines with a bare \n, which is accepted.
TEST(RequestHead, LastFieldOfOneNameWins) {
  RequestHead head;
  ASSERT_EQ(ParseRequest("GET / HTTP/1.0\nAccept: a\naccept: b\n\n", head), HeadStatus::Ok);
  EXPECT_EQ(HeaderValue(head.Header, "Accept"), "b");
  EXPECT_EQ(head.Header.size(), 1u);
}

TEST(RequestHead, SkipsEmptyLinesBeforeTheRequestLine) {
  RequestHead head;
  ASSERT_EQ(ParseRequest("\r\n\r\nGET /x HTTP/1.1\r\n\r\n", head), HeadStatus::Ok);
  EXPECT_EQ(head.Path, "/x");
}

struct HeadCase {
  const char* name;
  const char* head;
  HeadStatus expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeadCase.
void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.name; }

class MalformedHead : public ::testing::TestWithParam<HeadCase> {};

TEST_P(MalformedHead, IsRefused) {
  RequestHead head;
  EXPECT_EQ(ParseRequest(GetParam().head, head), GetParam().expected) << GetParam().name;
}

// Names must be unique and free of spaces and punctuation, since they become part of the test
// names. HTTP/2.0 is well formed but of another major version, so it alone expects
// VersionNotSupported; HTTP/1 lacks its minor digit and is a plain BadRequest.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedHead,
    ::testing::Values(
        HeadCase{"OneSpace", "GET /\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"NoSpace", "GARBAGE\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"DoubleSpace", "GET  / HTTP/1.1\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"TrailingSpace", "GET / HTTP/1.1 \r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"ShortVersion", "GET / HTTP/1\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"LetterVersion", "GET / HTTP/1.x\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"LowerCaseProtocol", "GET / http/1.1\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"OtherMajorVersion", "GET / HTTP/2.0\r\n\r\n", HeadStatus::VersionNotSupported},
        HeadCase{"BadMethod", "G(T / HTTP/1.1\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"ControlInTarget", "GET /a\x01 HTTP/1.1\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"FieldWithoutColon", "GET / HTTP/1.1\r\nHost\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"SpaceBeforeColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"EmptyFieldName", "GET / HTTP/1.1\r\n: a\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"ContinuationLine", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"CarriageReturnInValue", "GET / HTTP/1.1\r\nA: b\rc\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"TwoDifferentLengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\n",
                 HeadStatus::BadRequest},
        HeadCase{"TwoDifferentHosts", "GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", HeadStatus::BadRequest},
        HeadCase{"NoEmptyLine", "GET / HTTP/1.1\r\nA: b\r\n", HeadStatus::BadRequest},
        HeadCase{"Empty", "", HeadStatus::BadRequest}),
    [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

TEST(RequestHead, NulInValueIsRefused) {
  // Spelled out here because a C string cannot carry the NUL into the table above.
  const std::string text("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n", 26);
  // The explicit length of 26 counts the NUL and the closing empty line.
  RequestHead head;
  EXPECT_EQ(ParseRequest(text, head), HeadStatus::BadRequest);
}

// Repeating Content-Length is refused only when the values differ.
TEST(RequestHead, TwoEqualLengthsAreOneLength) {
  RequestHead head;
  EXPECT_EQ(ParseRequest("POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", head),
            HeadStatus::Ok);
}

// 18446744073709551615 is the largest 64-bit value, and one more must fail rather than wrap to 0.
TEST(RequestHead, ContentLengthForms) {
  std::uint64_t length = 7;
  EXPECT_TRUE(ParseContentLength("0", length));
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(ParseContentLength("18446744073709551615", length));
  EXPECT_EQ(length, 18446744073709551615ull);
  for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1a", "0x10", "18446744073709551616"}) {
    // Set anew for each text, to show that a refused one leaves the output untouched.
    length = 7;
    EXPECT_FALSE(ParseContentLength(bad, length)) << bad;
    EXPECT_EQ(length, 7u) << bad;
  }
}

// Only HTTP/1.1 keeps the connection open, even if a 1.0 client asks for keep-alive. Close counts
// in any case and anywhere in the list, so "keep-alive, Close" closes.
TEST(RequestHead, KeepAliveRules) {
  struct Case {
    const char* head;
    bool keepsOpen;
  };
  for (const Case& c : {Case{"GET / HTTP/1.1\r\n\r\n", true}, Case{"GET / HTTP/1.0\r\n\r\n", false},
                        Case{"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
                        Case{"GET / HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n", false},
                        Case{"GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", true},
                        Case{"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false}}) {
    RequestHead head;
    ASSERT_EQ(ParseRequest(c.head, head), HeadStatus::Ok) << c.head;
    EXPECT_EQ(KeepsConnectionOpen(head), c.keepsOpen) << c.head;
  }
}

}  // namespace
}  // namespace WebServerBase
