#include "support/net/HttpRequest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nut {
namespace {

TEST(HttpRequest, GetRequestPrintsHeadersInByteOrderWithoutLength) {
  const HttpRequest request = NewGetRequest("h", "/a", {});
  EXPECT_EQ(request.ToString(),
            "GET /a HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "Connection: close\r\n"
            "Host: h\r\n"
            "\r\n");
}

TEST(HttpRequest, BodyAddsLengthLineBeforeEmptyLine) {
  HttpRequest request = NewPostRequest("example.org", "/r", {{"k", "a b"}});
  request.AppendBody("he");
  request.AppendBody("llo");
  EXPECT_EQ(request.ToString(),
            "POST /r?k=a%20b HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "Connection: close\r\n"
            "Host: example.org\r\n"
            "Content-Length: 5\r\n"
            "\r\n"
            "hello");
}

TEST(HttpRequest, HeaderNamesKeepTheirCaseButCompareWithoutIt) {
  HttpRequest request(kHttpGet, "/", {});
  EXPECT_TRUE(request.SetHeader("x-lower", "1"));
  EXPECT_TRUE(request.SetHeader("Z-Upper", "2"));
  EXPECT_TRUE(request.SetHeader("z-UPPER", "3"));  // a present name keeps its value
  EXPECT_TRUE(request.AddHeaders({{"X-LOWER", "4"}, {"Accept", "*/*"}}));
  EXPECT_EQ(request.ToString(), "GET / HTTP/1.1\r\nAccept: */*\r\nx-lower: 1\r\nZ-Upper: 2\r\n\r\n");
  EXPECT_EQ(request.GetHeaderLines(), (std::vector<std::string>{"Accept: */*", "x-lower: 1", "Z-Upper: 2"}));
  EXPECT_EQ(request.Headers().at("ACCEPT"), "*/*");

  EXPECT_TRUE(request.SetHeaders({{"A", "b"}}));
  EXPECT_EQ(request.ToString(), "GET / HTTP/1.1\r\nA: b\r\n\r\n");
  EXPECT_FALSE(request.AddHeaders({{"Bad", "a\r\nb"}}));
  EXPECT_EQ(request.ToString(), "");
}

TEST(HttpRequest, MethodNames) {
  EXPECT_STREQ(HttpMethodName(kHttpGet), "GET");
  EXPECT_STREQ(HttpMethodName(kHttpPost), "POST");
  EXPECT_STREQ(HttpMethodName(7), "GET");
  EXPECT_EQ(HttpRequest(kHttpPost, "/x", {}).ToString(), "POST /x HTTP/1.1\r\n\r\n");
}

TEST(HttpRequest, PostRequestForTheReportSender) {
  HttpRequest request = NewPostRequest("reports.example", "/v1/gl", {});
  request.SetHeader("Content-Type", "application/json");
  request.AppendBody("{}");
  EXPECT_EQ(request.GetHeaderLines(),
            (std::vector<std::string>{"Accept: */*", "Connection: close", "Content-Type: application/json",
                                      "Host: reports.example"}));
  EXPECT_EQ(request.Method(), kHttpPost);
  EXPECT_EQ(request.Body(), "{}");
  EXPECT_EQ(request.GetQueryString(), "");
}

TEST(HttpRequest, BuildUrlTable) {
  struct Case {
    std::string target;
    std::string host;
    std::uint32_t port;
    std::string url;
  };
  const Case cases[] = {
      {"/report", "example.org", 443, "https://example.org:443/report"},
      {"report", "example.org", 443, "https://example.org:443/report"},
      {" //a/b?c=1", "example.org// ", 8443, "https://example.org:8443/a/b?c=1"},
      {"/", "127.0.0.1", 1, "https://127.0.0.1:1/"},
      {"/x", "[::1]", 65535, "https://[::1]:65535/x"},
      {"/x", "host.example.", 443, "https://host.example.:443/x"},
      {"/x", "evil.example@good.example", 443, ""},
      {"/x", "good.example/evil", 443, ""},
      {"/x", "good.example?x", 443, ""},
      {"/x", "good.example:80", 443, ""},
      {"/x", "a..b", 443, ""},
      {"/x", "[::g]", 443, ""},
      {"/x", "", 443, ""},
      {"/x", "/", 443, ""},
      {"/x", std::string(64, 'a') + ".example", 443, ""},
      {"/x\r\nHost: evil", "example.org", 443, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpRequest(kHttpPost, c.target, {}).BuildUrl("https", c.host, c.port), c.url) << c.host << c.target;
  }
}

TEST(HttpRequest, QueryString) {
  HttpRequest request(kHttpGet, "/p", {{"b", "2 3"}, {"a", "1"}, {"c", ""}});
  EXPECT_EQ(request.GetQueryString(), "a=1&b=2%203");
}

TEST(HttpRequest, QueryAndPathChanges) {
  HttpRequest request(kHttpGet, "/old", {{"a", "1"}});
  request.AddQueryParameter("a", "2");  // a present key keeps its value
  request.AddQueryParameter("b", "x/y");
  EXPECT_EQ(request.ToString(), "GET /old?a=1&b=x%2Fy HTTP/1.1\r\n\r\n");
  request.SetPath("/new", false);
  EXPECT_EQ(request.ToString(), "GET /new?a=1&b=x%2Fy HTTP/1.1\r\n\r\n");
  request.SetTarget("/new", true);
  EXPECT_EQ(request.ToString(), "GET /new HTTP/1.1\r\n\r\n");
}

TEST(HttpRequest, TextThatCouldSplitTheRequestIsRefused) {
  const std::string nul("a\0b", 3);
  for (const std::string& bad : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\rb"), nul}) {
    SCOPED_TRACE(bad);
    HttpRequest named(kHttpGet, "/", {});
    EXPECT_FALSE(named.SetHeader(bad, "v"));
    EXPECT_EQ(named.ToString(), "");

    HttpRequest valued(kHttpGet, "/", {});
    EXPECT_FALSE(valued.SetHeaders({{"Good", "v"}, {"Bad", bad}}));
    EXPECT_TRUE(valued.Headers().empty());
    EXPECT_EQ(valued.ToString(), "");

    EXPECT_EQ(NewGetRequest(bad, "/", {}).ToString(), "");
    EXPECT_EQ(HttpRequest(kHttpGet, "/p" + bad, {}).ToString(), "");
    EXPECT_EQ(BuildGetRequest(bad, "/", {}), "");
    EXPECT_EQ(BuildGetRequest("h", "/" + bad, {}), "");
  }
}

TEST(HttpRequest, BuildGetRequestHasFixedHeaderOrder) {
  EXPECT_EQ(BuildGetRequest("docs.example", "/a b", {{"q", "1"}}),
            "GET /a b?q=1 HTTP/1.1\r\n"
            "Host: docs.example\r\n"
            "Accept: */*\r\n"
            "Connection: close\r\n"
            "\r\n");
}

TEST(HttpRequest, BuildPathAndQuery) {
  struct Case {
    std::string path;
    QueryMap query;
    std::string expected;
  };
  const Case cases[] = {
      {"/p", {{"a", "1"}, {"b", ""}}, "/p?a=1"},
      {"/p", {}, "/p"},
      {"/p", {{"", "x"}}, "/p?"},
      {"/p", {{"b", "2"}, {"a", "1"}, {"c", "3"}}, "/p?a=1&b=2&c=3"},
      {"/p", {{"a", ""}, {"b", "2"}}, "/p?b=2"},
      {"/p q", {{"k&=", "50%/+"}}, "/p q?k%26==50%25%2F%2B"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildPathAndQuery(c.path, c.query), c.expected) << c.path;
}

TEST(HttpRequest, UrlEncodeFlagTable) {
  struct Case {
    std::string text;
    bool slash;
    bool percent;
    std::string expected;
  };
  const Case cases[] = {
      {"a b/c%d", false, false, "a%20b/c%d"},
      {"a b/c%d", true, true, "a%20b%2Fc%25d"},
      {"a b/c%d", true, false, "a%20b%2Fc%d"},
      {"a b/c%d", false, true, "a%20b/c%25d"},
      {"\"#$&+,:", false, false, "%22%23%24%26%2B%2C%3A"},
      {"?=;-_.~!*'()@[]", true, true, "?=;-_.~!*'()@[]"},
      {"\xC3\xA4\x7F", true, true, "\xC3\xA4\x7F"},
      {"a\r\nHost: evil", false, false, "a%0D%0AHost%3A%20evil"},
      {std::string("\0\x01\x1F\t", 4), false, false, "%00%01%1F%09"},
      {"", true, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlEncode(c.text, c.slash, c.percent), c.expected) << c.text << c.slash << c.percent;
  }
}

}  // namespace
}  // namespace nut
