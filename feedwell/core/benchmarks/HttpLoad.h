#pragma once
// A load generator for HTTP servers on loopback, in the manner of wrk: a few threads, each with
// its own epoll set, keep many keep-alive connections busy with one request at a time and record
// the latency of each answer.

#include <chrono>
#include <string>

struct HttpLoadSettings {
  unsigned short Port = 0;
  // The whole request, sent again for every answer.
  std::string Request;
  int Threads = 4;
  int Connections = 64;
  std::chrono::seconds Duration{10};
};

struct HttpLoadResult {
  long Answers = 0;
  // Answers that were not "200", or connections that failed (each is made anew).
  long Failures = 0;
  double AnswersPerSecond = 0;
  double P99Milliseconds = 0;
};

HttpLoadResult RunHttpLoad(const HttpLoadSettings& settings);

// Prints one line of results under the name.
void PrintHttpLoad(const char* name, const HttpLoadResult& result);
