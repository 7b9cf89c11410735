/*
 * Checks the help look-up from its path rules to the whole chain. The plain tests cover path
 * building and the server setting; OnlineHelpTest runs GetOnlineHelpUrl against a TLS server on
 * localhost, and HelpLocationTest adds installed products and runs the look-up on its own thread.
 * Serve links the two sides: it starts a server and points FEEDWELL_HELP_SERVER at its port, so it
 * has to come before the look-up, and the returned server has to stay alive during it.
 */
#include "feedwell/core/help/HelpLookup.h"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "feedwell/core/help/HelpServer.h"
#include "feedwell/core/help/tests/InstalledProducts.h"
#include "support/text/TextConversions.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TlsTestEnvironment.h"
#include "testing/TlsTestServer.h"

namespace {

using Behaviour = TlsTestServer::Behaviour;

// A hand-made record for GetOnlineHelpUrl, which reads only the name, version and language;
// versionKey stays empty.
InstalledProduct Plenor(int major, int minor, const std::string& language) {
  InstalledProduct product;
  product.installFolder = FilePath("/opt/Plenor");
  product.language = language;
  product.productName = "Plenor";
  product.majorVersion = major;
  product.minorVersion = minor;
  return product;
}

TEST(HelpPaths, LocalPathRules) {
  const FilePath folder("/opt/Plenor 11");
  EXPECT_EQ(BuildHelpPath(folder, "DEU", "Help/form/feedwell/index.html").ToUtf8(),
            "/opt/Plenor 11/Language/DEU/Help/form/feedwell/index.html");
  EXPECT_EQ(BuildHelpPathV9(folder, "ENU", "Help/Reference Manual/Feedwell/Feedwell.html").ToUtf8(),
            "/opt/Plenor 11/Language/ENU/Help/Docs/Help/Reference Manual/Feedwell/Feedwell.html");
  // Empty parts add no separator, so the path ends at Language.
  EXPECT_EQ(BuildHelpPath(folder, "", "").ToUtf8(), "/opt/Plenor 11/Language");
}

TEST(HelpServerSetting, DefaultAndEnvironment) {
  ScopedEnvironment environment;
  // Unset first, so that a value in the environment of the test run cannot replace the default.
  environment.Unset("FEEDWELL_HELP_SERVER");
  HelpServer server = GetHelpServer();
  EXPECT_EQ(server.host, kDefaultHelpHost);
  EXPECT_EQ(server.port, 443);
  EXPECT_EQ(server.Authority(), kDefaultHelpHost);

  environment.Set("FEEDWELL_HELP_SERVER", "docs.test:8443");
  server = GetHelpServer();
  EXPECT_EQ(server.host, "docs.test");
  EXPECT_EQ(server.port, 8443);
  EXPECT_EQ(server.Authority(), "docs.test:8443");

  // The host is kept without its brackets and Authority puts them back because of the colon; port
  // 443 is not shown.
  environment.Set("FEEDWELL_HELP_SERVER", "[::1]");
  EXPECT_EQ(GetHelpServer().Authority(), "[::1]");

  // The first two carry a scheme or a path, which GetHelpServer refuses; the last two, a zero port
  // and a port that is no number, have to fail in ParseUrl itself.
  for (const char* bad : {"https://docs.test", "docs.test/path", "docs.test:0", "docs.test:x"}) {
    environment.Set("FEEDWELL_HELP_SERVER", bad);
    EXPECT_EQ(GetHelpServer().host, kDefaultHelpHost) << bad;
  }
}

class OnlineHelpTest : public ::testing::Test {
 protected:
  // Each call replaces the setting, so the latest server is the one asked. The caller owns the
  // server and keeps it until the look-up is done.
  std::unique_ptr<TlsTestServer> Serve(Behaviour behaviour, const std::string& answer) {
    auto server = std::make_unique<TlsTestServer>(tls_.Localhost(), behaviour, answer);
    environment_.Set("FEEDWELL_HELP_SERVER", "localhost:" + std::to_string(server->Port()));
    return server;
  }

  TlsTestEnvironment tls_;
  ScopedEnvironment environment_;
};

TEST_F(OnlineHelpTest, OnlyAnAnswer200GivesTheOnlineAddress) {
  struct Case {
    std::string answer;
    bool online;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false},
      {"HTTP/1.1 301 Moved Permanently\r\nLocation: https://localhost/elsewhere\r\n\r\n", false},
      {"no status line\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const auto server = Serve(Behaviour::Answer, c.answer);
    const std::string authority = "localhost:" + std::to_string(server->Port());
    const std::wstring url = GetOnlineHelpUrl("Help/form/feedwell/index.html", Plenor(11, 0, "enu"));
    const std::wstring expected = c.online ? L"https://" + std::wstring(authority.begin(), authority.end()) +
                                                 L"/docs/V11.0/Plenor/ENU/Help/form/feedwell/index.html"
                                           : L"";
    EXPECT_EQ(url, expected);
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0],
              "GET /docs/V11.0/Plenor/ENU/Help/form/feedwell/index.html HTTP/1.1\r\n"
              "Host: " + authority + "\r\n"
              "Accept: */*\r\n"
              "Connection: close\r\n"
              "\r\n");
  }
}

// The language is put in upper case and encoded: d/e, CR LF, u becomes D%2FE%0D%0AU. In the name
// the slash turns into %2F and the percent sign into %25, while the page keeps its slashes and
// only its blank changes.
TEST_F(OnlineHelpTest, EverySegmentIsEncoded) {
  const auto server = Serve(Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
  InstalledProduct product = Plenor(9, 5, "d/e\r\nu");
  product.productName = "Odd Name/..%";
  const std::wstring url = GetOnlineHelpUrl("Help/Reference Manual/Feedwell/Feedwell.html", product);
  const std::string expectedPath =
      "/docs/V9.5/Odd%20Name%2F..%25/D%2FE%0D%0AU/Help/Reference%20Manual/Feedwell/Feedwell.html";
  ASSERT_EQ(server->Requests().size(), 1u);
  // The text up to the first CR LF is the request line; a raw line break from the language would
  // cut it short and fail the comparison.
  EXPECT_EQ(server->Requests()[0].substr(0, server->Requests()[0].find("\r\n")),
            "GET " + expectedPath + " HTTP/1.1");
  EXPECT_NE(url.find(std::wstring(expectedPath.begin(), expectedPath.end())), std::wstring::npos);
}

TEST_F(OnlineHelpTest, SilentServerGivesNoAddressWithinTheTimeLimit) {
  const auto server = Serve(Behaviour::Silent, "");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetOnlineHelpUrl("Help/form/feedwell/index.html", Plenor(11, 0, "enu")), L"");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The certificate names localhost but comes from an authority made for this test, so the
// connection has to fail before any request is sent.
TEST_F(OnlineHelpTest, UntrustedServerGivesNoAddress) {
  TestCertificateAuthority stranger(tls_.Folder().Path(), "stranger");
  TlsTestServer server(stranger.Issue("localhost"), Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
  environment_.Set("FEEDWELL_HELP_SERVER", "localhost:" + std::to_string(server.Port()));
  EXPECT_EQ(GetOnlineHelpUrl("Help/form/feedwell/index.html", Plenor(11, 0, "enu")), L"");
  EXPECT_TRUE(server.Requests().empty());
}

// Adds a temporary registry and install folders, so that GetHelpLocation finds the products each
// test installs.
class HelpLocationTest : public OnlineHelpTest {
 protected:
  // The look-up as the window runs it: on a thread of its own.
  static std::wstring Locate() { return StartHelpLocationLookup().get(); }

  InstalledProducts products_;
};

TEST_F(HelpLocationTest, NoProductGivesNothing) {
  const auto server = Serve(Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
  // The server would answer 200, so the missing product alone ends the look-up, with no request.
  EXPECT_EQ(Locate(), L"");
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(HelpLocationTest, OnlinePageWhenTheServerHasIt) {
  products_.Install(L"Plenor", "Plenor", "11.0.2");
  const auto server = Serve(Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
  EXPECT_EQ(Locate(), L"https://localhost:" + std::to_wstring(server->Port()) +
                          L"/docs/V11.0/Plenor/ENU/Help/form/feedwell/index.html");
}

TEST_F(HelpLocationTest, LocalPathWhenTheServerHasNotOrAnswersOtherwise) {
  const std::string folder = products_.Install(L"Kerfo Pro", "KerfoPro", "10.1");
  // The key holds the edition name Kerfo Pro and V10, while the address below holds the identifier
  // KerfoPro.
  products_.SetLanguage(L"SOFTWARE\\Dorvane\\Kerfo ProV10", L"deu");
  for (const char* answer : {"HTTP/1.1 404 Not Found\r\n\r\n", "HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n"}) {
    SCOPED_TRACE(answer);
    const auto server = Serve(Behaviour::Answer, answer);
    EXPECT_EQ(Locate(), Utf8ToWide(folder + "/Language/DEU/Help/form/feedwell/index.html"));
    ASSERT_EQ(server->Requests().size(), 1u);
    // With position 0, rfind tests for a prefix; the blank at its end closes the path.
    EXPECT_EQ(server->Requests()[0].rfind("GET /docs/V10.1/KerfoPro/DEU/Help/form/feedwell/index.html ", 0), 0u);
  }
}

TEST_F(HelpLocationTest, VersionNineUsesTheReferenceManual) {
  const std::string folder = products_.Install(L"Gravix Desktop", "GravixDesktop", "9.5");
  const std::string page = "Help/Reference Manual/Feedwell/Feedwell.html";
  {
    const auto server = Serve(Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(Locate(), L"https://localhost:" + std::to_wstring(server->Port()) +
                            L"/docs/V9.5/GravixDesktop/ENU/Help/Reference%20Manual/Feedwell/Feedwell.html");
  }
  const auto server = Serve(Behaviour::Answer, "HTTP/1.1 404 Not Found\r\n\r\n");
  EXPECT_EQ(Locate(), Utf8ToWide(folder + "/Language/ENU/Help/Docs/" + page));
}

TEST_F(HelpLocationTest, NoAnswerInTimeGivesTheLocalPath) {
  const std::string folder = products_.Install(L"Plenor", "Plenor", "11.0");
  const auto server = Serve(Behaviour::NoAnswer, "");
  // Once the attempt at the server gives up, GetHelpLocation returns the path it built beforehand.
  EXPECT_EQ(Locate(), Utf8ToWide(folder + "/Language/ENU/Help/form/feedwell/index.html"));
}

}  // namespace
