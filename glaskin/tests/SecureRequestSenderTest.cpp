/*
 * Runs the sender against local TLS servers and also calls its data callback directly. The first
 * test needs no server, because both of its requests fail to build. The second reuses one sender
 * for a complete answer and then for one that never ends, so it covers success followed by
 * failure. The last fixes the byte limit that the endless answer runs into.
 */
#include "glaskin/SecureRequestSender.h"

#include <gtest/gtest.h>

#include "testing/TlsTestEnvironment.h"
#include "testing/TlsTestServer.h"

namespace {

using Behaviour = TlsTestServer::Behaviour;

TEST(SecureRequestSender, RequestsThatCannotBeBuiltGiveTwo) {
  SecureRequestSender sender(true);
  EXPECT_EQ(sender.Send("localhost", 443, nut::HttpRequest(nut::kHttpPost, "", {}), 5),
            SecureRequestSender::kRequestFailed);
  EXPECT_EQ(sender.Send("bad host", 443, nut::HttpRequest(nut::kHttpPost, "/", {}), 5),
            SecureRequestSender::kRequestFailed);
}

TEST(SecureRequestSender, AnswerAndItsLimit) {
  TlsTestEnvironment tls;
  TlsTestServer server(tls.Localhost(), Behaviour::Answer, "HTTP/1.1 201 Created\r\nX-Test: 1\r\nContent-Length: 5\r\n\r\nhello");
  SecureRequestSender sender(true);
  // The space in "1 2" has to reach the server as %20, which the request line recorded by the
  // server shows below.
  nut::HttpRequest request = nut::NewGetRequest("localhost", "/get", {{"a", "1 2"}});
  ASSERT_EQ(sender.Send("localhost", server.Port(), request, 20), SecureRequestSender::kSent)
      << sender.LastError().message();
  EXPECT_EQ(sender.ResponseCode(), 201);
  EXPECT_EQ(sender.ResponseBody(), "hello");
  EXPECT_NE(sender.ResponseHeaders().find("X-Test: 1\r\n"), std::string::npos);
  ASSERT_EQ(server.Requests().size(), 1u);
  // rfind with position 0 can match only at the start, so 0 means the request begins with this
  // line.
  EXPECT_EQ(server.Requests()[0].rfind("GET /get?a=1%202 HTTP/1.1\r\n", 0), 0u) << server.Requests()[0];

  TlsTestServer endless(tls.Localhost(), Behaviour::Endless, "HTTP/1.1 200 OK\r\n\r\n");
  // With no Content-Length and no end of data, only the size limit stops this transfer before the
  // timeout. libcurl reports CURLE_WRITE_ERROR when the write callback takes fewer bytes than it
  // was given.
  EXPECT_EQ(sender.Send("localhost", endless.Port(), request, 20), SecureRequestSender::kExchangeFailed);
  EXPECT_EQ(sender.LastError(), std::error_code(CURLE_WRITE_ERROR, nut::curl::GetCategory()));
  EXPECT_STREQ(sender.LastError().category().name(), "libcurl easy interface error");
  EXPECT_LE(sender.ResponseBody().size(), SecureRequestSender::kMaxResponseBytes);
}

TEST(SecureRequestSender, OnDataAppendsUpToTheLimit) {
  // Room for exactly three bytes is left: "abc" fills the text to the limit, then a single further
  // byte is refused with 0 and the text keeps its size.
  std::string text(SecureRequestSender::kMaxResponseBytes - 3, 'x');
  char data[] = "abcd";
  EXPECT_EQ(SecureRequestSender::OnData(data, 1, 3, &text), 3u);
  EXPECT_EQ(text.size(), SecureRequestSender::kMaxResponseBytes);
  EXPECT_EQ(SecureRequestSender::OnData(data, 1, 1, &text), 0u);
  EXPECT_EQ(text.size(), SecureRequestSender::kMaxResponseBytes);
}

}  // namespace
