#pragma once
// The shared memory "feedwell_machine_state" in which Feedwell publishes the machine's live state
// for other processes: 384 bytes, a 32-byte interprocess reader/writer lock (all zero: unlocked)
// followed by the raw 352-byte MachineState. Every function opens the object afresh, so they may
// be called from any thread; lock waits are short and bounded, so a peer that died holding the
// lock costs a failed call, never a hung thread. Failures are written to standard output and
// logged, never thrown.

#include "feedwell/controllers/MachineState.h"

// Creates the object (it must not exist yet), readable and writable by its owner only, with an
// unlocked lock and a default MachineState. It stays until its name is removed.
bool CreateMachineStateMemory();
// Copies the state in under the exclusive lock.
bool PublishMachineState(const MachineState& state);
// Copies the state out under the shared lock.
bool ReadMachineState(MachineState& out);
