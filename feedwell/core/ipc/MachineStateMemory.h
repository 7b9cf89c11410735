#pragma once
// The shared memory "feedwell_machine_state" in which Feedwell publishes the machine's live state
// for other processes: 384 bytes, a 32-byte interprocess reader/writer lock (all zero: unlocked)
// followed by the raw 352-byte MachineState. The functions may be called from any thread. The
// process that made the object keeps it mapped (until RemoveSharedObject removes its name); any
// other opens it afresh at each call, and only when the object is its own user's and no one else
// may read or write it. Lock waits (at its gates too) are short and bounded, so a peer that holds
// the lock costs a failed call, never a hung thread. What the process that made the object does
// when a word of the lock holds what no healthy lock of the library holds (made anew at once,
// with its last state, logged and told the user), or when its lock stays taken (put right in
// place when the process that took it no longer exists) is RecoveryRule's; a publication goes
// into an object it replaced too while other programs keep that open (OwnedObject). An object
// that cannot be made anew is tried again, at most once a second.
// Failures are logged (InterprocessFailure), never thrown.

#include <string>

#include "feedwell/controllers/MachineState.h"

// Creates the object (it must not exist yet), readable and writable by its owner only, with an
// unlocked lock and a default MachineState, and keeps it mapped. It stays until its name is
// removed. When another user of the computer holds the name, false: the process keeps a private
// object, which only its own calls reach, and the user is told (TakeInterprocessNotices).
bool CreateMachineStateMemory();
// For RemoveSharedObject: drops the kept mapping when it was made under the name.
void ForgetMachineStateMemory(const std::string& name);
// For the process that made the object, at every poll: makes it anew (with the last state, unless
// it was cut short) when another program changed its size, removed it or put another in its place
// (logged, and told the user).
void VerifyMachineStateMemory();
// Copies the state in under the exclusive lock.
bool PublishMachineState(const MachineState& state);
// The state that this process last gave PublishMachineState, published or not (the default state
// once CreateMachineStateMemory has made the object): its own view of the machine, for when the
// shared one cannot be read. False when it gave none, and once the state is forgotten.
bool OwnMachineState(MachineState& out);
// Copies the state out under the shared lock.
bool ReadMachineState(MachineState& out);

enum class StateReadResult { Read, Busy, Unavailable, Failed };

// The same, for a caller that tells a client why the state was not read. Busy: the lock stayed
// taken; Unavailable: this process made the object and cannot use it now (it could not be made
// anew); Failed: any other failure. whyNot says why, unless Read.
StateReadResult ReadMachineState(MachineState& out, std::string& whyNot);
