#pragma once
// What became of a motion that a controller was asked for (a jog, a homing cycle): refused at once,
// and why; or on its way until its line is handed to the streamer with nothing before it left to
// answer, so that it goes out at once (Out), or until it is withdrawn, and why (the modes that its
// lines need were not told in time, the machine was reset, stopped or disconnected, its asker gave
// up). The asker keeps the verdict; the controller keeps its other end, the promise, with the
// motion's lines, and a promise dropped before it was kept withdraws the motion. An asker who drops
// the verdict is told nothing by it: the controller then tells the user (CommandRefused) what
// became of the motion. Everything here runs on the GUI thread.

#include <memory>
#include <string>
#include <utility>

class MotionVerdict {
 public:
  enum class State { OnItsWay, Out, Refused };
  class Promise;

  // Why not, as the predicate of a sentence ("the machine did not tell its modes").
  static MotionVerdict Refused(std::string why);
  static MotionVerdict Out();
  // A motion on its way, and the promise that decides it.
  static std::pair<MotionVerdict, Promise> OnItsWay();

  State Current() const;
  // Why it was refused; empty otherwise.
  const std::string& Why() const;
  // The asker gives up on a motion still on its way: its lines never go out, and it is refused
  // with why. Nothing for one decided already.
  void Withdraw(const std::string& why);

 private:
  struct Record {
    State Current = State::OnItsWay;
    std::string Why;
  };
  explicit MotionVerdict(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  std::shared_ptr<Record> record_;
};

// The controller's end of a motion on its way. An empty promise (default) stands for a motion that
// nobody asked a verdict of.
class MotionVerdict::Promise {
 public:
  // What a dropped promise tells.
  static constexpr const char* kDropped =
      "it was dropped before it went out: the machine was reset, stopped or disconnected meanwhile";

  Promise() = default;
  Promise(Promise&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  Promise& operator=(Promise&& other) noexcept;
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  ~Promise();

  // The motion's line goes out now.
  void Kept();
  // It never goes out, and why.
  void Broken(const std::string& why);
  // Its asker withdrew it: its lines must not go out.
  bool Withdrawn() const;
  // Its asker still holds the verdict, which tells it; else nobody learns of it but through the
  // controller.
  bool Heeded() const;

 private:
  friend class MotionVerdict;
  explicit Promise(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  std::shared_ptr<Record> record_;
};
