#pragma once
// What the main window shows for a machine state, and which controls it enables then.

#include <cstdint>
#include <string>

struct StatusColour {
  std::uint8_t red, green, blue;
  bool operator==(const StatusColour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

struct StatusText {
  std::wstring text;
  StatusColour colour;
};

// The status line's text and colour for a machine state number. While a job runs, a machine that
// reports Idle (between two moves, in a dwell) shows that the job runs, never that it is ready for
// one; a sleeping machine shows that ABORT! wakes it.
StatusText StatusForState(int state, bool jobRunning);

// A job is under way in these states (Queue, Run, Hold, Home): nothing may replace the controller,
// change the port or send ordinary commands then.
bool IsJobRunning(int state);

struct ControlStates {
  bool abort;     // "ABORT!"
  bool cut;       // "Cut Now!" and the two previews
  bool motion;    // jogs, origins (the default origin too), drive-to, touch plate, laser pointer, view, centre
  bool homing;    // "Start Homing Sequence": in Idle or Alarm, with homing on, while no job runs
  bool portAndSettings;  // the port choice, "Refresh" and "Settings..."
  bool ready;            // at rest with no job running: the progress display starts again
};

// The machine takes jobs and moves when it is at rest (IsAtRest), no job runs on its controller,
// and it answers: a machine fallen silent would take a job, a jog or homing only once it is heard
// again, whatever happened meanwhile; "ABORT!", the port and the settings stay as its state allows.
ControlStates ControlStatesFor(int state, bool connected, bool hasJob, bool homingEnabled, bool jobRunning,
                               bool answering);
