#pragma once
// The two numbers a serial controller is built with, as distinct types so that one cannot be
// passed for the other: Grbl0(BaudRate(115200), PollInterval(2.0)).

struct BaudRate {
  constexpr explicit BaudRate(int value) : Value(value) {}
  int Value;
};

// Seconds between two status polls.
struct PollInterval {
  constexpr explicit PollInterval(double seconds) : Seconds(seconds) {}
  double Seconds;
};
