#pragma once
// The machine's live state. The record is copied byte for byte into shared memory that other
// processes read, so its layout is a format: every field, offset and default is fixed. Its
// positions and offsets are millimetres whatever units the machine reports in (a Grbl board set
// to report inches, "$13=1", is converted as it is read); Units is the G20 or G21 of the machine's
// G-code parser, not the unit of those fields.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/geometry/geVector3.h"

enum class MachineStateKind : int32_t {
  Initializing = 0,
  Idle = 1,
  Queue = 2,
  Alarm = 3,
  Sleep = 4,
  End = 5,
  Run = 6,
  Cycle = 7,
  Hold = 8,
  Home = 9,
  Door = 10,
  Probe = 11,
  Check = 12,
  ConnectionLost = 13,
};

// The machine takes jobs and moves: Idle, or Grbl's check mode, which runs a job without moving.
inline bool IsAtRest(MachineStateKind state) {
  return state == MachineStateKind::Idle || state == MachineStateKind::Check;
}

// The machine moves, or holds a motion that it goes on with (a job paused, its safety door open):
// no homing cycle or new work origin may start then.
inline bool IsMotionUnderWay(MachineStateKind state) {
  switch (state) {
    case MachineStateKind::Queue:
    case MachineStateKind::Run:
    case MachineStateKind::Cycle:
    case MachineStateKind::Hold:
    case MachineStateKind::Home:
    case MachineStateKind::Door:
    case MachineStateKind::Probe: return true;
    default: return false;
  }
}

struct MachineState {
  // Indexes into Offsets.
  enum OffsetIndex : int {
    ReservedOffset = 0,
    OffsetG54 = 1,
    OffsetG55 = 2,
    OffsetG56 = 3,
    OffsetG57 = 4,
    OffsetG58 = 5,
    OffsetG59 = 6,
    OffsetG92 = 7,
    OffsetCount = 8,
  };

  MachineState();

  double Velocity = 0.0;  // units per second
  int32_t LineNumber = 0;
  uint8_t PaddingAfterLineNumber[4] = {};
  double Reserved100 = 100.0;  // carried for the readers of the shared copy; never set
  MachineStateKind State = MachineStateKind::Initializing;
  int32_t Units = 1;             // 0 inches (G20), 1 millimetres (G21)
  int32_t CoordinateSystem = 0;  // 0 machine (G53), 1 to 6 G54 to G59
  int32_t MotionMode = 0;        // 0 to 3: G0 to G3
  int32_t Plane = 0;             // 0 G17, 1 G18, 2 G19
  int32_t ReservedModeA = 0;
  int32_t ReservedModeB = 0;
  int32_t FeedRateMode = 0;  // 0 G94, 1 G93
  geVector3 WorkPosition;
  geVector3 MachinePosition;
  geVector3 WorkCoordinateOffset;  // work = machine - offset
  bool Connected = false;
  uint8_t PaddingAfterConnected[7] = {};
  double FeedOverride = 100.0;  // percent
  double RapidOverride = 100.0;
  double SpindleOverride = 100.0;
  geVector3 Offsets[OffsetCount];  // see OffsetIndex
};

static_assert(std::is_trivially_copyable_v<MachineState>);
static_assert(std::is_standard_layout_v<MachineState>);
static_assert(sizeof(bool) == 1 && sizeof(MachineStateKind) == 4);
static_assert(sizeof(MachineState) == 352);
static_assert(offsetof(MachineState, Velocity) == 0);
static_assert(offsetof(MachineState, LineNumber) == 8);
static_assert(offsetof(MachineState, PaddingAfterLineNumber) == 12);
static_assert(offsetof(MachineState, Reserved100) == 16);
static_assert(offsetof(MachineState, State) == 24);
static_assert(offsetof(MachineState, Units) == 28);
static_assert(offsetof(MachineState, CoordinateSystem) == 32);
static_assert(offsetof(MachineState, MotionMode) == 36);
static_assert(offsetof(MachineState, Plane) == 40);
static_assert(offsetof(MachineState, ReservedModeA) == 44);
static_assert(offsetof(MachineState, ReservedModeB) == 48);
static_assert(offsetof(MachineState, FeedRateMode) == 52);
static_assert(offsetof(MachineState, WorkPosition) == 56);
static_assert(offsetof(MachineState, MachinePosition) == 80);
static_assert(offsetof(MachineState, WorkCoordinateOffset) == 104);
static_assert(offsetof(MachineState, Connected) == 128);
static_assert(offsetof(MachineState, PaddingAfterConnected) == 129);
static_assert(offsetof(MachineState, FeedOverride) == 136);
static_assert(offsetof(MachineState, RapidOverride) == 144);
static_assert(offsetof(MachineState, SpindleOverride) == 152);
static_assert(offsetof(MachineState, Offsets) == 160);
static_assert(sizeof(MachineState::Offsets) == 8 * 24);
