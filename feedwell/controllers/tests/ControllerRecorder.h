/*
 * Connects a slot to each signal it follows on one ICNCController and appends what arrives to
 * public lists that a test reads directly. Of these, only the state, connection and override
 * changes carry the update's number. Update advances the count and the controller together, and
 * PumpUntil repeats it until a condition holds, so a test that updated the controller directly
 * would leave the numbers behind. Nothing here empties the lists: they hold everything since
 * construction unless a test clears them.
 */
#pragma once
// Drives a controller as the application's timer does and records its signals, each with the
// number of the update that raised it.

#include <boost/signals2/connection.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "feedwell/controllers/ICNCController.h"
#include "testing/Slowdown.h"

// The slots capture this and the controller is held by reference, so a recorder must stay where it
// was built and must not be used once its controller is gone.
class ControllerRecorder {
 public:
  struct Progress {
    int remaining;
    int total;
  };
  // An override's step from one value to the next; update is 0 when it came before the first
  // Update.
  struct Change {
    int update;
    double from;
    double to;
  };
  struct Refusal {
    int line;
    std::string text;
    std::string reason;
    int question;
    int laterLines;
  };
  // Also used for withdrawals, where text holds the reason and question the number of the question
  // withdrawn.
  struct Question {
    int question;
    std::string text;
  };

  explicit ControllerRecorder(ICNCController& controller) : c_(controller) {
    keep(c_.ConnectLineSent([this](const std::string& line) { sent.push_back(line); }));
    keep(c_.ConnectLineReceived([this](const std::string& line) { received.push_back(line); }));
    keep(c_.ConnectStateChanged([this](const MachineState& state) {
      states.push_back({updates, state.State});
    }));
    keep(c_.ConnectConnectionChanged([this](bool connected) {
      connectionChanges.push_back({updates, connected});
    }));
    keep(c_.ConnectProgressChanged([this](int remaining, int total) {
      progress.push_back({remaining, total});
    }));
    keep(c_.ConnectToolpathStarted([this] { ++started; }));
    keep(c_.ConnectToolpathFinished([this] { ++finished; }));
    keep(c_.ConnectProbeCompleted([this](double x, double y, double z) {
      probes.push_back({x, y, z});
    }));
    keep(c_.ConnectFeedOverrideChanged([this](double from, double to) {
      feed.push_back({updates, from, to});
    }));
    keep(c_.ConnectSpindleOverrideChanged([this](double from, double to) {
      spindle.push_back({updates, from, to});
    }));
    keep(c_.ConnectPropertiesChanged(
        [this](const MachineProperties& p) { properties.push_back(p); }));
    keep(c_.ConnectOffsetsChanged([this](const MachineState&) { ++offsetChanges; }));
    keep(c_.ConnectConnectionNotice([this](const std::string& text) { notices.push_back(text); }));
    keep(c_.ConnectToolpathStopped([this](const std::string& reason) { stopped.push_back(reason); }));
    keep(c_.ConnectToolpathLineRefused([this](const ICNCController::LineRefusal& r) {
      // The values fill Refusal in the order of its members, so a change to that order has to be
      // made here too; swapping the last two might still compile.
      lineRefusals.push_back({r.LineNumber, r.Line, r.Reason, r.Question, r.LaterLinesHeld});
    }));
    keep(c_.ConnectMachineSilent([this](int question, const std::string& text) { silences.push_back({question, text}); }));
    keep(c_.ConnectRestUnshown([this](int question, const std::string& text) { restQuestions.push_back({question, text}); }));
    keep(c_.ConnectQuestionWithdrawn(
        [this](int question, const std::string& why) { withdrawals.push_back({question, why}); }));
    keep(c_.ConnectCommandRefused([this](const std::string& text) { commandRefusals.push_back(text); }));
    keep(c_.ConnectAlarmRaised([this](const std::string& text) { alarms.push_back(text); }));
    // The confirmations share one list, so a test can check their order across kinds as well as
    // their number.
    keep(c_.ConnectWorkZeroXYSet([this] { confirmations.push_back("work xy"); }));
    keep(c_.ConnectWorkZeroZSet([this] { confirmations.push_back("work z"); }));
    keep(c_.ConnectPositionXYSet([this] { confirmations.push_back("position xy"); }));
    keep(c_.ConnectPositionZSet([this] { confirmations.push_back("position z"); }));
    keep(c_.ConnectHomingCompleted([this] { confirmations.push_back("homing"); }));
  }

  // Calls Update every millisecond until the condition holds; false after ten seconds.
  // Updates until the condition holds; the timeout is a plain build's (testing/Slowdown.h).
  bool PumpUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(timeout);
    // The condition is checked before the deadline and before any update: one that already holds
    // costs no update, and one that the last update fulfils counts even if the time has just run
    // out.
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void Update() {
    // Counted before the call, so what the first Update raises carries the number 1.
    ++updates;
    c_.Update();
  }
  bool Connected() const { return c_.GetMachineState().Connected; }

  int updates = 0;
  std::vector<std::string> sent;
  std::vector<std::string> received;
  std::vector<std::pair<int, MachineStateKind>> states;
  std::vector<std::pair<int, bool>> connectionChanges;
  std::vector<Progress> progress;
  int started = 0;
  int finished = 0;
  std::vector<geVector3> probes;
  std::vector<Change> feed;
  std::vector<Change> spindle;
  std::vector<MachineProperties> properties;
  int offsetChanges = 0;
  std::vector<std::string> notices;
  std::vector<std::string> stopped;
  std::vector<Refusal> lineRefusals;
  std::vector<Question> silences;
  // The questions about a stop whose rest has not shown.
  std::vector<Question> restQuestions;
  // The questions withdrawn, with why.
  std::vector<Question> withdrawals;
  std::vector<std::string> commandRefusals;
  std::vector<std::string> alarms;
  std::vector<std::string> confirmations;

 private:
  void keep(boost::signals2::connection c) { connections_.emplace_back(c); }

  ICNCController& c_;
  // Declared last and so destroyed first: the slots are disconnected before the lists they write
  // to are gone.
  std::vector<boost::signals2::scoped_connection> connections_;
};
