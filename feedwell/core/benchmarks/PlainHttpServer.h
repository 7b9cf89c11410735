#pragma once
// The simple peer of the HTTP benchmarks: a plain keep-alive server on loopback that answers every
// request with the same small JSON body, in the manner of a static web server: a few threads, each
// with its own epoll set, sharing one listening socket. It parses nothing but the end of each
// request head.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class PlainHttpServer {
 public:
  // bodyBytes: the size of the fixed JSON body.
  PlainHttpServer(int threads, std::size_t bodyBytes);
  ~PlainHttpServer();

  PlainHttpServer(const PlainHttpServer&) = delete;
  PlainHttpServer& operator=(const PlainHttpServer&) = delete;

  unsigned short Port() const { return port_; }

 private:
  void Serve();

  std::string answer_;
  int listener_ = -1;
  int stop_ = -1;  // an eventfd that ends every thread
  unsigned short port_ = 0;
  std::vector<std::thread> threads_;
};
