/*
 * Maps the machine's state number to a status text with its colour, and to which controls are
 * enabled. Both functions also take jobRunning, because the state alone can read as idle in the
 * middle of a job.
 */
#include "feedwell/ui/MachineStatusDisplay.h"

#include "feedwell/controllers/MachineState.h"

namespace {
constexpr StatusColour kBlack{0, 0, 0};
constexpr StatusColour kBlue{0, 0, 255};
constexpr StatusColour kRed{255, 0, 0};
}  // namespace

StatusText StatusForState(int state, bool jobRunning) {
  switch (state) {
    case 0: return {L"Initializing", kBlack};
    case 1: return jobRunning ? StatusText{L"Job running", kRed} : StatusText{L"Ready", kBlue};
    case 2: return {L"Queue", kBlack};
    case 3: return {L"Alarm", kRed};
    case 4: return {L"Sleeping: press ABORT! to wake it", kBlack};
    case 6: return {L"Run", kRed};
    case 8: return {L"Hold", kBlack};
    case 9: return {L"Home", kRed};
    case 12: return {L"Check", kBlack};
    case 13: return {L"Connection with the device lost", kRed};
    default: return {L"Unknown", kBlack};
  }
}

// Judges by the reported state alone; ControlStatesFor combines it with its own jobRunning flag.
bool IsJobRunning(int state) { return state == 2 || state == 6 || state == 8 || state == 9; }

ControlStates ControlStatesFor(int state, bool connected, bool hasJob, bool homingEnabled, bool jobRunning,
                               bool answering) {
  // For a connected machine in state 1 with a job running, ready is false: abort is on, while cut,
  // motion, homing and portAndSettings are off.
  const bool ready = IsAtRest(static_cast<MachineStateKind>(state)) && !jobRunning;
  const bool takesMotion = ready && connected && answering;
  ControlStates states;
  states.ready = ready;
  states.abort = connected && !ready;
  states.cut = takesMotion && hasJob;
  states.motion = takesMotion;
  // A job between two moves may report Idle: its own lines would follow the homing cycle.
  states.homing = (state == 1 || state == 3) && homingEnabled && !jobRunning && answering;
  // Locked only while connected, so a lost connection frees the port choice even if jobRunning is
  // still set.
  states.portAndSettings = !(connected && (IsJobRunning(state) || jobRunning));
  return states;
}
