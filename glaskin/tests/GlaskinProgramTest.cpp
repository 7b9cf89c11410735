// The glaskin program against a local HTTPS server whose certificate authority is made for the test,
// on Mesa's software rasteriser.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "support/propertymap/JsonMembers.h"
#include "testing/ChildProcess.h"
#include "testing/ClosedPort.h"
#include "testing/LogFileReading.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TestCertificates.h"
#include "testing/TlsTestEnvironment.h"
#include "testing/TlsTestServer.h"

namespace {

namespace fs = boost::filesystem;
using Behaviour = TlsTestServer::Behaviour;
using Clock = std::chrono::steady_clock;

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The zero Content-Length tells the client that the answer is complete, so it need not wait for
// more. The word after the number is the same for each status, as only the number matters.
std::string Answer(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: 0\r\n\r\n";
}

struct Request {
  std::string head;
  std::string body;
};

// The head keeps the line break of its last header, so any header can be searched for as
// "\r\nName: value\r\n", even the last one. Text without a blank line counts as head alone.
Request Split(const std::string& text) {
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) return {text, ""};
  return {text.substr(0, end + 2), text.substr(end + 4)};
}

// Names come in the order of the JSON text, so a comparison with a list checks the order too.
std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
  return names;
}

class GlaskinProgram : public ::testing::Test {
 protected:
  GlaskinProgram() {
    // The software rasteriser, whatever graphics the machine has.
    environment_.Set("LIBGL_ALWAYS_SOFTWARE", "1");
    // A value left in the caller's environment would change the OpenGL version that the program
    // reports.
    environment_.Unset("MESA_GL_VERSION_OVERRIDE");
    // Where crash reports would go.
    environment_.Set("FEEDWELL_COMMON_APPDATA", data_.string());
  }

  std::vector<std::string> Arguments(unsigned short port, const std::string& path = "/v1/report") const {
    return {"Plenor", "localhost", std::to_string(port), path, logs_.string()};
  }

  // The prefix goes in front of the program, so a wrapper such as faketime can start it. A run
  // without an exit status within 60 seconds gives -1, which is none of Glaskin's exit codes.
  int Run(std::vector<std::string> arguments, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> command = prefix;
    command.push_back(GLASKIN_PROGRAM);
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess glaskin(command);
    return glaskin.WaitForExit(std::chrono::seconds(60)).value_or(-1);
  }

  // The answers are given in order, one for each request, which the redirect test relies on.
  std::unique_ptr<TlsTestServer> Serve(std::vector<std::string> answers) {
    return std::make_unique<TlsTestServer>(tls_.Localhost(), Behaviour::Answer, std::move(answers));
  }

  // Runs glaskin against a server that answers 200 and gives the report it received.
  rapidjson::Document Report(std::vector<std::string> extra = {}) {
    const auto server = Serve({kOk});
    std::vector<std::string> arguments = Arguments(server->Port());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    EXPECT_EQ(Run(arguments), 0);
    rapidjson::Document report;
    const std::vector<std::string> requests = server->Requests();
    // Without exactly one request the document returned is null, not an object. Callers therefore
    // assert IsObject before they read members, since looking up a member of a non-object trips an
    // assertion in RapidJSON.
    if (requests.size() != 1) {
      ADD_FAILURE() << requests.size() << " requests";
      return report;
    }
    report.Parse(Split(requests[0]).body.c_str());
    EXPECT_TRUE(report.IsObject()) << requests[0];
    return report;
  }

  std::string LogText() const {
    std::string text;
    // The folder exists only after a run that got as far as logging, and iterating over a missing
    // one would throw.
    if (!fs::exists(logs_)) return text;
    for (const auto& entry : fs::directory_iterator(logs_)) {
      for (const std::string& line : ReadLogLines(entry.path().string())) text += line + "\n";
    }
    return text;
  }

  TlsTestEnvironment tls_;
  ScopedEnvironment environment_;
  // The space in the name makes sure that a log folder with spaces works as one argument.
  const fs::path logs_ = tls_.Folder().Path() / "glaskin logs";
  const fs::path data_ = tls_.Folder().Path() / "data";
};

TEST_F(GlaskinProgram, StatusesGiveExitCodes) {
  // 299 is the last status that counts as delivered; the others outside the 200s must give 2,
  // whether they blame the client or the server.
  const std::pair<int, int> cases[] = {{200, 0}, {204, 0}, {299, 0}, {404, 2}, {503, 2}, {512, 2}};
  for (const auto& [status, exitCode] : cases) {
    SCOPED_TRACE(status);
    const auto server = Serve({Answer(status)});
    EXPECT_EQ(Run(Arguments(server->Port())), exitCode);
    // Exactly one request also shows that a refused report is not sent again.
    EXPECT_EQ(server->Requests().size(), 1u);
  }
  // The runs share one log folder, so the text holds the lines of all of them; 512 occurs in the
  // last run only.
  EXPECT_NE(LogText().find("[GLDetector] [error] Report refused with HTTP status 512"), std::string::npos)
      << LogText();
}

TEST_F(GlaskinProgram, TheServerSeesPathHeadersAndTheWholeReport) {
  // The path is given without a leading '/', and the request line below must have one.
  const auto server = Serve({kOk});
  std::vector<std::string> arguments = Arguments(server->Port(), "v1/gl-report");
  // The URL and the Host header both drop the trailing '/' characters.
  arguments[1] = "localhost//";
  // The member "format" has the same name as one of the report's own, so this also tests that the
  // "md_" prefix keeps the two apart.
  arguments.push_back(R"({"build":42,"tree":{"a":[1,2]},"format":"x"})");
  ASSERT_EQ(Run(arguments), 0);
  ASSERT_EQ(server->Requests().size(), 1u);
  const Request request = Split(server->Requests()[0]);
  EXPECT_EQ(request.head.rfind("POST /v1/gl-report HTTP/1.1\r\n", 0), 0u) << request.head;
  for (const char* header : {"\r\nHost: localhost\r\n", "\r\nAccept: */*\r\n", "\r\nConnection: close\r\n",
                             "\r\nContent-Type: application/json\r\n"}) {
    EXPECT_NE(request.head.find(header), std::string::npos) << header << " in " << request.head;
  }
  // The announced length must match the bytes that arrived, so a body cut short or sent with a
  // wrong size fails here.
  EXPECT_NE(request.head.find("\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n"),
            std::string::npos);

  rapidjson::Document report;
  report.Parse(request.body.c_str());
  ASSERT_TRUE(report.IsObject()) << request.body;
  // Writing the parsed report again must give the same bytes, which rules out spaces and line
  // breaks between the tokens.
  EXPECT_EQ(ut::JsonValueToString(report), request.body) << "compact, as written";
  // The members are sorted by character code, where capitals precede small letters:
  // "gl_ShadingLanguage" therefore stands before "gl_extensions". A new member of the report has
  // to be added here at its sorted place.
  EXPECT_EQ(MemberNames(report),
            (std::vector<std::string>{"clientId", "cpu_architecture", "cpu_cores", "errors", "format",
                                      "gl_ShadingLanguage", "gl_extensions", "gl_renderer", "gl_vendor",
                                      "gl_version", "md_build", "md_format", "md_tree", "os_build_number",
                                      "os_name", "os_version_major", "os_version_minor", "productArch",
                                      "productType", "productVersion", "window_accelerated", "window_generic"}));
  // The report's own number survives next to the extra map's "x", which appears as md_format.
  EXPECT_EQ(report["format"].GetInt(), 1);
  EXPECT_EQ(ut::JsonValueToString(report["md_tree"]), R"({"a":[1,2]})");
  EXPECT_EQ(report["md_build"].GetInt(), 42);
  EXPECT_STREQ(report["md_format"].GetString(), "x");
  EXPECT_STREQ(report["productType"].GetString(), "Plenor");
  EXPECT_STREQ(report["productVersion"].GetString(), "12.005");
  EXPECT_STREQ(report["productArch"].GetString(), "x64");
  EXPECT_STREQ(report["os_name"].GetString(), "Linux");
  EXPECT_STREQ(report["cpu_architecture"].GetString(), "x64");
  EXPECT_GE(report["cpu_cores"].GetUint(), 1u);
  EXPECT_EQ(std::string(report["clientId"].GetString()).size(), 32u);
  EXPECT_TRUE(report["errors"].GetArray().Empty()) << request.body;

  const std::string log = LogText();
  EXPECT_NE(log.find("[GLDetector] [info] Starting GL / System detection."), std::string::npos) << log;
  // The log must hold the very text that was sent, so a reader of the log knows what left the
  // machine.
  EXPECT_NE(log.find("[GLDetector] [info] " + request.body), std::string::npos);
}

TEST_F(GlaskinProgram, ExtraArgumentThatIsNoObjectAddsNothing) {
  // An array, text that is no JSON, and an object that breaks off. Report also expects exit code
  // 0, so a bad extra argument must not stop delivery.
  for (const char* extra : {"[1,2]", "not json", "{\"a\":"}) {
    SCOPED_TRACE(extra);
    const rapidjson::Document report = Report({extra});
    ASSERT_TRUE(report.IsObject());
    for (const std::string& name : MemberNames(report)) EXPECT_NE(name.rfind("md_", 0), 0u) << name;
  }
}

TEST_F(GlaskinProgram, RedirectsAreFollowedOverHttpsOnly) {
  // Status 307 obliges the client to repeat the method and the body, so the second request must
  // again be a POST with the same report. After a 302, libcurl would by default go on with a GET.
  const auto reposted = Serve({"HTTP/1.1 307 Temporary Redirect\r\nLocation: /moved\r\nContent-Length: 0\r\n\r\n", kOk});
  EXPECT_EQ(Run(Arguments(reposted->Port())), 0);
  const std::vector<std::string> requests = reposted->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rfind("POST /moved HTTP/1.1\r\n", 0), 0u) << requests[1];
  EXPECT_EQ(Split(requests[1]).body, Split(requests[0]).body);
  EXPECT_FALSE(Split(requests[1]).body.empty());

  const auto plain = Serve({"HTTP/1.1 302 Found\r\nLocation: http://localhost:1/plain\r\nContent-Length: 0\r\n\r\n"});
  // The target is plain HTTP, so libcurl refuses to follow. That counts as a failed exchange, exit
  // code 1, and not as a refusal by status 302, which would give 2.
  EXPECT_EQ(Run(Arguments(plain->Port())), 1);
  EXPECT_EQ(plain->Requests().size(), 1u);
  EXPECT_NE(LogText().find("[SecReqSender] [error] Request failed: "), std::string::npos);
}

TEST_F(GlaskinProgram, UndeliveredReportsGiveOne) {
  EXPECT_EQ(Run(Arguments(ClosedLoopbackPort())), 1);
  EXPECT_NE(LogText().find("[SecReqSender] [error] Request failed: Couldn't connect to server"), std::string::npos)
      << LogText();

  // This certificate names the right host but comes from an authority that the program does not
  // trust, so only the check of the chain can reject it. The handshake fails before any HTTP is
  // sent, hence no requests below.
  TestCertificateAuthority stranger(tls_.Folder().Path(), "stranger");
  TlsTestServer untrusted(stranger.Issue("localhost"), Behaviour::Answer, kOk);
  EXPECT_EQ(Run(Arguments(untrusted.Port())), 1);
  EXPECT_TRUE(untrusted.Requests().empty());

  // Nothing is sent where the URL would not name the host as given.
  const auto server = Serve({kOk});
  const std::string port = std::to_string(server->Port());
  // In a URL the part before '@' is a user name, so this text would connect to localhost although
  // the argument as a whole is no host name. The space in the next path is likewise no valid
  // request target.
  EXPECT_EQ(Run({"Plenor", "evil.example@localhost", port, "/", logs_.string()}), 1);
  EXPECT_EQ(Run({"Plenor", "localhost", port, "/a path", logs_.string()}), 1);
  // The server is running and trusted, so the empty list shows that both runs stopped before
  // sending, not that the connection failed.
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(GlaskinProgram, ASilentServerEndsTheRequestAtTheTimeLimit) {
  TlsTestServer silent(tls_.Localhost(), Behaviour::NoAnswer);
  // The clock runs a hundred times faster, so the five minutes pass in three seconds.
  environment_.Set("FAKETIME_DONT_RESET", "1");
  const char* asan = std::getenv("ASAN_OPTIONS");
  // faketime preloads its own library, and AddressSanitizer refuses to start when its runtime is
  // not loaded first. The option turns that check off and is appended so that the caller's other
  // options stay in force.
  environment_.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  const auto start = Clock::now();
  // The send limit of 300 seconds shrinks to 300 / 100 = 3 real seconds.
  EXPECT_EQ(Run(Arguments(silent.Port()), {"faketime", "-f", "+0 x100"}), 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The lower bound proves that the program really waited for its limit, the upper one that the
  // limit ended the wait, well before Run's own 60 seconds.
  EXPECT_GT(seconds, 2.0);
  EXPECT_LT(seconds, 30.0);
  // The request did arrive, so the time ran out while waiting for the answer and not while
  // connecting.
  EXPECT_EQ(silent.Requests().size(), 1u);
  EXPECT_NE(LogText().find("Request failed: Timeout was reached"), std::string::npos) << LogText();
}

TEST_F(GlaskinProgram, TooFewArgumentsGiveFourAndCreateNothing) {
  // The path is left out here, which makes four arguments; the log folder is then in the fourth
  // place and must not be created.
  EXPECT_EQ(Run({"Plenor", "localhost", "443", logs_.string()}), 4);
  EXPECT_EQ(Run({}), 4);
  EXPECT_FALSE(fs::exists(logs_));
  EXPECT_FALSE(fs::exists(data_));
  const auto server = Serve({kOk});
  // A complete run creates the log folder but must still leave the crash reports' folder alone.
  EXPECT_EQ(Run(Arguments(server->Port())), 0);
  EXPECT_FALSE(fs::exists(data_)) << "only a crash makes the crash reports' folder";
}

// Mesa is made to claim four OpenGL versions in turn, and the report must stay free of errors for
// each. At 4.5 the program lists several shading languages, at 3.3 and 2.1 a single one, and at
// 1.4, which predates the shading language, none.
TEST_F(GlaskinProgram, SoftwareRasteriserAtEachOpenGLVersion) {
  const struct {
    const char* version;
    std::vector<std::string> shadingLanguages;
  } cases[] = {
      {"4.5", {}},
      {"3.3", {"4.50"}},
      {"2.1", {"4.50"}},
      {"1.4", {}},
  };
  std::string clientId;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    environment_.Set("MESA_GL_VERSION_OVERRIDE", c.version);
    const rapidjson::Document report = Report();
    ASSERT_TRUE(report.IsObject());
    EXPECT_EQ(std::string(report["gl_version"].GetString()).rfind(c.version, 0), 0u);
    EXPECT_NE(std::string(report["gl_renderer"].GetString()).find("llvmpipe"), std::string::npos);
    EXPECT_TRUE(report["window_generic"].GetBool());
    EXPECT_FALSE(report["window_accelerated"].GetBool());
    EXPECT_GT(report["gl_extensions"].Size(), 10u);
    EXPECT_TRUE(report["errors"].GetArray().Empty()) << ut::JsonValueToString(report["errors"]);
    std::vector<std::string> languages;
    for (const auto& language : report["gl_ShadingLanguage"].GetArray()) languages.emplace_back(language.GetString());
    // How many languages 4.5 lists depends on the driver, so only the first and a minimum are
    // checked; the empty list in that row of the table is not used.
    if (std::string(c.version) == "4.5") {
      EXPECT_GT(languages.size(), 5u);
      EXPECT_EQ(languages.front(), "450");
    } else {
      EXPECT_EQ(languages, c.shadingLanguages);
    }
    // The first pass has nothing to compare with; each later one must repeat the identifier of the
    // pass before, whatever the OpenGL version.
    if (!clientId.empty()) {
      EXPECT_EQ(report["clientId"].GetString(), clientId) << "the same machine";
    }
    clientId = report["clientId"].GetString();
  }
}

TEST_F(GlaskinProgram, WithoutADriverTheReportStillCarriesTheSystem) {
  // The file named here does not exist, so EGL finds no driver to load, even on a machine that has
  // one.
  environment_.Set("__EGL_VENDOR_LIBRARY_FILENAMES", (tls_.Folder().Path() / "no-vendor.json").string());
  const rapidjson::Document report = Report();
  ASSERT_TRUE(report.IsObject());
  // Members that could not be determined must be absent, not present with empty values.
  for (const std::string& name : MemberNames(report)) {
    EXPECT_NE(name.rfind("gl_", 0), 0u) << name;
    EXPECT_NE(name.rfind("window_", 0), 0u) << name;
  }
  // One failure gives one entry: the OpenGL steps that depend on the context must not add errors
  // of their own once it is missing.
  ASSERT_EQ(report["errors"].Size(), 1u);
  const rapidjson::Value& error = report["errors"][0];
  EXPECT_EQ(MemberNames(error), (std::vector<std::string>{"code", "function"}));
  EXPECT_STREQ(error["function"].GetString(), "Initializing EGL display");
  EXPECT_GE(error["code"].GetUint(), 0x3000u) << "an EGL error";
  EXPECT_LE(error["code"].GetUint(), 0x30FFu);
  // The system and processor facts are collected without a context, so they must be complete here.
  EXPECT_STREQ(report["os_name"].GetString(), "Linux");
  EXPECT_GT(report["os_version_major"].GetUint(), 2u);
  EXPECT_GE(report["cpu_cores"].GetUint(), 1u);
}

}  // namespace
