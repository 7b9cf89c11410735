#pragma once
// A plain TCP client connection to 127.0.0.1 (from 127.0.0.1, or another loopback address that
// stands for another client) for tests that must send exact bytes (malformed
// requests, split heads, pipelined requests) and see exactly what comes back. Every wait is
// bounded: the limits of ReadResponse and WaitForClose are a plain build's, allowed for this build
// (testing/Slowdown.h); that of ReadSome, a slow client's pace, is kept as given.

#include <chrono>
#include <string>
#include <string_view>

class LoopbackConnection {
 public:
  // Throws std::runtime_error when the connection cannot be made. A receiveBuffer other than 0
  // sets the socket's receive buffer size, so that a client that reads slowly is seen by the
  // peer at once. from, when given, is the client's own address ("127.0.0.2").
  explicit LoopbackConnection(unsigned short port, int receiveBuffer = 0, const char* from = nullptr);
  ~LoopbackConnection();

  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  // False when the peer no longer takes data.
  bool Send(std::string_view bytes);
  // Ends the sending direction; the peer sees the end of the stream.
  void ShutdownSend();

  // One whole HTTP answer: the head and, when it has a Content-Length, that many body bytes.
  // Empty when none arrived within the limit or the peer closed first.
  std::string ReadResponse(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads at most the given number of bytes that arrive within the limit, as a slow client does;
  // the number read (0 on timeout or when the peer closed). They count toward ReadResponse.
  std::size_t ReadSome(std::size_t most, std::chrono::milliseconds limit);
  // Reads until the peer closes the connection. True when it closed within the limit; received
  // gets whatever arrived (answers included).
  bool WaitForClose(std::string& received, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  // Appends what arrives within the time left, at most most bytes; false on timeout or when the
  // peer closed.
  bool ReadMore(std::chrono::steady_clock::time_point deadline, std::size_t most = 64 * 1024);

  int socket_ = -1;
  bool closed_ = false;
  std::string pending_;
};

// The status code of an answer's status line ("HTTP/1.1 200 OK" gives 200), 0 when there is none.
int StatusOf(const std::string& answer);
// The body of an answer (everything after the empty line that ends the head).
std::string BodyOf(const std::string& answer);
// The value of a header field of an answer (name compared without regard to case), empty if none.
std::string HeaderOf(const std::string& answer, const std::string& name);
