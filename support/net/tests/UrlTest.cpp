#include "support/net/Url.h"

#include <gtest/gtest.h>

namespace nut {
namespace {

struct UrlCase {
  std::string url;
  bool ok;
  std::string scheme;
  std::string host;
  int port;
  std::string path;
  std::string query;
};

TEST(Url, ParseUrlTable) {
  const UrlCase cases[] = {
      {"https://host:8443/a/b?x=1", true, "https://", "host", 8443, "a/b", "x=1"},
      {"host", true, "", "host", -1, "", ""},
      {"HTTPS://Host.Example/p", true, "https://", "Host.Example", -1, "p", ""},
      {"http://user:secret@host:80/p?q", true, "http://", "host", 80, "p", "q"},
      {"https://[::1]:8443/x", true, "https://", "::1", 8443, "x", ""},
      {"[2001:db8::7]", true, "", "2001:db8::7", -1, "", ""},
      {"host/", true, "", "host", -1, "", ""},
      {"host?only=query", true, "", "host", -1, "", "only=query"},
      {"h:65535", true, "", "h", 65535, "", ""},
      {"h/a@b", true, "", "h", -1, "a@b", ""},
      {"h:0", false, "", "", -1, "", ""},
      {"h:65536", false, "", "", -1, "", ""},
      {"h:99999999999999999999", false, "", "", -1, "", ""},
      {"h:port", false, "", "", -1, "", ""},
      {"https://", false, "", "", -1, "", ""},
      {"https://[::1", false, "", "", -1, "", ""},
      {"", false, "", "", -1, "", ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    std::string scheme = "-", host = "-", path = "-", query = "-";
    int port = 5;
    ASSERT_EQ(ParseUrl(c.url, scheme, host, port, path, query), c.ok);
    EXPECT_EQ(port, c.port);
    if (!c.ok) {
      EXPECT_EQ(scheme + host + path + query, "----");  // untouched
      continue;
    }
    EXPECT_EQ(scheme, c.scheme);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(query, c.query);
  }
}

TEST(Url, LongUrlIsRefusedAndTheLongestTakenParses) {
  std::string scheme, host, path, query;
  int port = 0;
  const std::string start = "https://host/";
  const std::string longest = start + std::string(kMaxUrlLength - start.size(), 'a');
  ASSERT_TRUE(ParseUrl(longest, scheme, host, port, path, query));
  EXPECT_EQ(path.size(), kMaxUrlLength - start.size());
  EXPECT_FALSE(ParseUrl(longest + "a", scheme, host, port, path, query));
  EXPECT_FALSE(ParseUrl(start + std::string(1 << 22, 'a') + "?" + std::string(1 << 22, 'b'), scheme,
                        host, port, path, query));
}

TEST(Url, ParseQueryString) {
  EXPECT_EQ(ParseQueryString("/p?a=1&b&a=2 HTTP/1.1"), (QueryMap{{"a", "2"}}));
  EXPECT_EQ(ParseQueryString("GET /p?x=%20&=v&k= HTTP/1.1"), (QueryMap{{"x", "%20"}, {"", "v"}, {"k", ""}}));
  EXPECT_EQ(ParseQueryString("/p?a=b=c"), (QueryMap{{"a", "b=c"}}));
  EXPECT_TRUE(ParseQueryString("/p").empty());
  EXPECT_TRUE(ParseQueryString("/p?").empty());
  EXPECT_TRUE(ParseQueryString("/p? a=1").empty());
}

}  // namespace
}  // namespace nut
