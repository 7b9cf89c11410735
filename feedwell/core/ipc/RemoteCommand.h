#pragma once
// The remote command of a "COMMAND" queue message or of the HTTP API's command route: a JSON object
// whose text member "commandName" names the operation. Read alike by the HTTP API, which answers
// what names no command at once, and by the core, which judges the command and carries it out.
//
// Every remote command moves the machine, and none is kept to run later: a line queued behind a
// job or behind another command, or sent to a machine that sleeps, is in Alarm, is held or has not
// told its state yet, would run long after it was asked for, or into an alarm after a wake. So a
// command goes out only when the machine takes it at once (RemoteMotionRefusal), judged by the
// core on the machine as it is when the command is taken.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feedwell/controllers/MachineState.h"

// The largest command text; a longer one is not parsed.
constexpr std::size_t kMaxRemoteCommandBytes = 64 * 1024;

// The command's name; nothing for a text longer than kMaxRemoteCommandBytes, nested deeper than
// a command can be (the parser recurses), not JSON, or without a text "commandName". whyNot then
// says which, for the log ("of 70000 bytes (at most 65536)").
std::optional<std::string> RemoteCommandName(const std::string& json, std::string& whyNot);

enum class RemoteMotion { Homing, JogXPositive, JogXNegative, JogYPositive, JogYNegative, JogZPositive, JogZNegative };

// The command of that name, compared exactly ("StartHomingCycle", "JogXPositive", ...); nothing for
// any other name, which does nothing.
std::optional<RemoteMotion> RemoteMotionNamed(std::string_view name);
// The names of every command, in the order of the table.
std::vector<std::string_view> RemoteCommandNames();

// What the core sees of the machine, on which a remote command depends.
struct MachineView {
  bool Connected = false;
  MachineStateKind State = MachineStateKind::Initializing;
  // As its firmware tells it: it takes no line until it is reset (TinyG's "Sleep" is its stop at
  // rest, which is no sleep).
  bool Asleep = false;
  // A job was started and has not ended, whatever the machine shows (it may show Idle in a dwell).
  bool JobRunning = false;
  // Lines sent to it before are still to go out, or to be answered.
  bool LinesHeld = false;
};

// Why the command cannot go out to the machine at once, as the predicate of a sentence ("a job is
// running"); nothing when it can. A homing cycle is taken in Alarm, which it ends; a jog is not.
// Neither goes out before the machine has told its state.
std::optional<std::string> RemoteMotionRefusal(RemoteMotion motion, const MachineView& view);
// What a refusal of the command did not do, the sentence that the refusal completes: "The jog was
// not made".
std::string RemoteMotionRefused(RemoteMotion motion);
