/*
 * Sets the record's positions and offsets to zero at construction.
 */
#include "feedwell/controllers/MachineState.h"

MachineState::MachineState()
    : WorkPosition(0, 0, 0), MachinePosition(0, 0, 0), WorkCoordinateOffset(0, 0, 0) {
  for (geVector3& offset : Offsets) offset = geVector3(0, 0, 0);
}
