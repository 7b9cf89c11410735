#include "support/net/SslConnection.h"

#include <chrono>
#include <memory>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <gtest/gtest.h>

#include "support/net/HttpRequest.h"
#include "support/net/NetErrorCategory.h"
#include "testing/ClosedPort.h"
#include "testing/TestCertificates.h"
#include "testing/TlsTestEnvironment.h"
#include "testing/TlsTestServer.h"

namespace nut {
namespace {

using Clock = std::chrono::steady_clock;
using Behaviour = TlsTestServer::Behaviour;

const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
// Failures that must not wait for the time-out get this much, and must end well within half of it.
const std::int64_t kLongTimeout = 20;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class SslConnectionTest : public ::testing::Test {
 protected:
  std::unique_ptr<TlsTestServer> Serve(Behaviour behaviour, const std::string& answer = kAnswer) {
    return std::make_unique<TlsTestServer>(tls_.Localhost(), behaviour, answer);
  }

  static std::string Request() { return BuildGetRequest("localhost", "/page", {}); }

  TlsTestEnvironment tls_;
};

TEST_F(SslConnectionTest, TrustedServerGivesTheWholeResponseWithOrWithoutCloseNotify) {
  for (const Behaviour behaviour : {Behaviour::Answer, Behaviour::AnswerWithoutCloseNotify}) {
    SCOPED_TRACE(static_cast<int>(behaviour));
    const auto server = Serve(behaviour);
    SslConnection connection(64);
    ASSERT_TRUE(connection.Connect("localhost", server->Port(), kLongTimeout));
    connection.SendRequest(Request(), kLongTimeout);
    EXPECT_EQ(connection.GetResponse(), kAnswer);
    EXPECT_EQ(connection.GetErrorValue(), 0) << connection.GetErrorMessage();
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0], Request());
  }
}

TEST_F(SslConnectionTest, CertificateProblemsFailTheHandshakeAtOnce) {
  TestCertificateAuthority stranger(tls_.Folder().Path(), "stranger");
  struct Case {
    const char* what;
    ServerCertificate certificate;
    const char* host;
  };
  const Case cases[] = {
      {"wrong host name", tls_.Localhost(), "127.0.0.1"},
      {"untrusted authority", stranger.Issue("localhost"), "localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsTestServer server(c.certificate, Behaviour::Answer, kAnswer);
    SslConnection connection(64);
    const auto start = Clock::now();
    EXPECT_FALSE(connection.Connect(c.host, server.Port(), kLongTimeout));
    EXPECT_LT(SecondsSince(start), kLongTimeout / 2);
    EXPECT_EQ(&connection.GetError().category(), &boost::asio::error::get_ssl_category())
        << connection.GetErrorMessage();
    connection.SendRequest(Request(), kLongTimeout);
    EXPECT_EQ(connection.GetError(), boost::asio::error::not_connected);
    EXPECT_TRUE(server.Requests().empty());
  }
}

TEST_F(SslConnectionTest, SilentServerTimesOutAfterTheTimeLimit) {
  const auto server = Serve(Behaviour::Silent);
  SslConnection connection(64);
  const auto start = Clock::now();
  EXPECT_FALSE(connection.Connect("localhost", server->Port(), 1));
  const double elapsed = SecondsSince(start);
  EXPECT_GE(elapsed, 0.9);
  EXPECT_LT(elapsed, 10.0);
  EXPECT_EQ(connection.GetError(), boost::asio::error::timed_out);
}

TEST_F(SslConnectionTest, UnansweredRequestTimesOutWithoutPartialResponse) {
  const auto server = Serve(Behaviour::NoAnswer);
  SslConnection connection(64);
  ASSERT_TRUE(connection.Connect("localhost", server->Port(), kLongTimeout));
  const auto start = Clock::now();
  connection.SendRequest(Request(), 1);
  const double elapsed = SecondsSince(start);
  EXPECT_GE(elapsed, 0.9);
  EXPECT_LT(elapsed, 10.0);
  EXPECT_EQ(connection.GetError(), boost::asio::error::timed_out);
  EXPECT_EQ(connection.GetResponse(), "");
}

TEST_F(SslConnectionTest, EndlessSenderIsCutAtTheResponseLimit) {
  const auto server = Serve(Behaviour::Endless, "HTTP/1.1 200 OK\r\n\r\n");
  SslConnection connection(64);
  ASSERT_TRUE(connection.Connect("localhost", server->Port(), kLongTimeout));
  const auto start = Clock::now();
  connection.SendRequest(Request(), kLongTimeout);
  EXPECT_LT(SecondsSince(start), kLongTimeout / 2);
  const std::string response = connection.GetResponse();
  EXPECT_EQ(response.size(), 64u * 1024u);
  EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n\r\nxxx", 0), 0u);
  EXPECT_EQ(connection.GetError(), boost::asio::error::message_size);
}

TEST_F(SslConnectionTest, RefusedConnectionFailsAtOnceWithItsError) {
  SslConnection connection(64);
  const auto start = Clock::now();
  EXPECT_FALSE(connection.Connect("127.0.0.1", ClosedLoopbackPort(), kLongTimeout));
  EXPECT_LT(SecondsSince(start), kLongTimeout / 2);
  EXPECT_EQ(connection.GetError(), boost::asio::error::connection_refused);
}

TEST_F(SslConnectionTest, SendRequestWithoutConnectSendsNothing) {
  SslConnection connection(64);
  connection.SendRequest(Request(), kLongTimeout);
  EXPECT_EQ(connection.GetError(), boost::asio::error::not_connected);
  EXPECT_EQ(connection.GetResponse(), "");
  connection.AppendResponse("ab");
  connection.AppendResponse("c");
  EXPECT_EQ(connection.GetResponse(), "abc");
}

TEST(NetErrorCategory, NameAndMessages) {
  EXPECT_STREQ(GetCategory().name(), "network utilities error");
  EXPECT_EQ(GetCategory().message(0), "no error");
  EXPECT_EQ(GetCategory().message(1), "internal error");
  EXPECT_EQ(GetCategory().message(7), "unknown error");
  EXPECT_EQ(&GetCategory(), &GetCategory());
}

}  // namespace
}  // namespace nut
