#pragma once
// Machine states whose every number field holds the same value, so that a reader can tell a
// record copied whole from one mixed of two publications.

#include "feedwell/controllers/MachineState.h"

inline MachineState SeriesState(int k) {
  MachineState state;
  const double v = k;
  state.Velocity = v;
  state.LineNumber = k;
  state.Units = k;
  state.WorkPosition = geVector3(v, v, v);
  state.MachinePosition = geVector3(v, v, v);
  state.WorkCoordinateOffset = geVector3(v, v, v);
  state.FeedOverride = state.RapidOverride = state.SpindleOverride = v;
  for (auto& offset : state.Offsets) offset = geVector3(v, v, v);
  return state;
}

// The series number of a record, or -1 when its fields disagree.
inline int SeriesNumber(const MachineState& state) {
  const int k = state.LineNumber;
  const double v = k;
  bool same = state.Velocity == v && state.Units == k && state.FeedOverride == v && state.RapidOverride == v &&
              state.SpindleOverride == v;
  for (const geVector3* triple : {&state.WorkPosition, &state.MachinePosition, &state.WorkCoordinateOffset}) {
    same = same && triple->x == v && triple->y == v && triple->z == v;
  }
  for (const auto& offset : state.Offsets) same = same && offset.x == v && offset.y == v && offset.z == v;
  return same ? k : -1;
}
