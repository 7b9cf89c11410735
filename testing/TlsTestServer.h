#pragma once
// A TLS server on 127.0.0.1 (port chosen by the system) that serves its connections one after the
// other on a thread of its own, each in one chosen manner, and keeps the requests it received: the
// head, and the body as far as its Content-Length says.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/TestCertificates.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class TlsTestServer {
 public:
  enum class Behaviour {
    Answer,                    // reads the request head, sends the answer and ends with a TLS close
    AnswerWithoutCloseNotify,  // the same, but closes the TCP connection without a TLS close
    Silent,                    // accepts the TCP connection and never speaks
    NoAnswer,                  // completes the handshake, reads the request and never answers
    Endless,                   // sends the answer, then data without end
  };

  TlsTestServer(const ServerCertificate& certificate, Behaviour behaviour, std::string answer = {});
  // The n-th connection gets the n-th answer, and every connection after the last the last answer.
  TlsTestServer(const ServerCertificate& certificate, Behaviour behaviour, std::vector<std::string> answers);
  ~TlsTestServer();

  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  unsigned short Port() const { return port_; }
  std::vector<std::string> Requests() const;

 private:
  void Run();
  void Serve(int socket);
  bool Handshake(SSL* ssl);
  std::string ReadRequest(SSL* ssl);
  bool WriteAll(SSL* ssl, const std::string& data);
  void WaitForClose(int socket);
  bool Retry(SSL* ssl, int result) const;

  const Behaviour behaviour_;
  const std::vector<std::string> answers_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};
