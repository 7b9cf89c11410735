#include "support/net/HttpResponse.h"

#include <gtest/gtest.h>

namespace nut {
namespace {

TEST(HttpResponse, ParseStatusLineTable) {
  struct Case {
    std::string response;
    bool ok;
    int code;
  };
  const Case cases[] = {
      {"http/1.1 404 Not Found\r\n\r\n", true, 404},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, 200},
      {"\r\n  \r\n  HTTP/1.0 301 Moved\n", true, 301},
      {"garbage\r\nHTTP/1.1 204 No Content\r\n", true, 204},
      {"HTTP/1.1 +42x\r\n", true, 42},
      {"HTTP/1.1\r\n", false, 0},
      {"HTTP/1.1 abc\r\n", false, 0},
      {"HTTP/1.1  200 OK\r\n", false, 0},  // two spaces: the second field is empty
      {"HTTP/1.1 99999999999 Big\r\n", false, 0},
      {"HTTP/1.1 abc\r\nHTTP/1.1 200 OK\r\n", false, 0},  // the first status line decides
      {"no status here\r\n", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    int code = -7;
    EXPECT_EQ(ParseStatusLine(c.response, code), c.ok) << c.response;
    EXPECT_EQ(code, c.code) << c.response;
  }
  EXPECT_TRUE(IsStatusOk("HTTP/1.1 200 OK\r\n\r\n"));
  EXPECT_FALSE(IsStatusOk("HTTP/1.1 201 Created\r\n\r\n"));
  EXPECT_FALSE(IsStatusOk("HTTP/1.1 x\r\n\r\n"));
}

TEST(HttpResponse, ParseHeaderLines) {
  const HeaderMap headers = ParseHeaderLines(
      "HTTP/1.1 200 OK\r\n"
      "Content-Type : text/html\r\n"
      "X-Twice: first\r\n"
      "x-twice: second\r\n"
      "NoColon\r\n"
      "Empty:\r\n"
      "Location: https://h:8443/p\r\n"
      "\r\n"
      "After: body\r\n");
  const HeaderMap expected = {
      {"content-type", "text/html"}, {"x-twice", "first"}, {"location", "https://h:8443/p"}};
  EXPECT_EQ(headers, expected);
  EXPECT_TRUE(IsChunked({{"transfer-encoding", "chunked"}}));
  EXPECT_FALSE(IsChunked({{"transfer-encoding", "Chunked"}}));
  EXPECT_FALSE(IsChunked({}));
}

TEST(HttpResponse, ExtractJsonBodyPlain) {
  EXPECT_EQ(ExtractJsonBody("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
                            "{\r\n  \"a\": 1,\r\n\r\n  \"b\": [2]\r\n}\r\n"),
            "{\"a\": 1,\"b\": [2]}");
  EXPECT_EQ(ExtractJsonBody("HTTP/1.1 200 OK\r\n\r\n[1, 2]"), "[1, 2]");
  EXPECT_EQ(ExtractJsonBody("HTTP/1.1 204 No Content\r\n\r\n"), "");
}

TEST(HttpResponse, ExtractJsonBodyDecodesChunksBySize) {
  // The chunk boundaries fall inside the JSON text, which the size lines would otherwise split.
  const std::string response =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\n{\"a\":\r\n"
      "A;ext=1\r\n 12, \"b\":[\r\n"
      "3\r\n1]}\r\n"
      "0\r\n\r\n";
  EXPECT_EQ(ExtractJsonBody(response), "{\"a\": 12, \"b\":[1]}");

  EXPECT_EQ(ExtractJsonBody("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[1\r\n1\r\n]\r\n0\r\n\r\n"),
            "[1]");
}

TEST(HttpResponse, MalformedChunksGiveNoBody) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const char* body : {"20\r\n{\"a\":1}\r\n0\r\n\r\n",        // size beyond the data
                                 "zz\r\n{}\r\n0\r\n\r\n",               // no size
                                 "2\r\n{}xx0\r\n\r\n",                  // no line end after the data
                                 "2\r\n{}\r\n",                         // no last chunk
                                 "FFFFFFFFFFFFFFFFFFFF\r\n{}\r\n0\r\n"}) {  // size overflows
    EXPECT_EQ(ExtractJsonBody(head + body), "") << body;
  }
}

}  // namespace
}  // namespace nut
