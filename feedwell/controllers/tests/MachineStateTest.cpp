/*
 * Pins the byte layout of MachineState, which other processes read. Each test copies a record into
 * a byte array and reads values back at fixed offsets, so moving or resizing a field shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "feedwell/controllers/MachineState.h"

namespace {

// Copying avoids the alignment and aliasing trouble of a pointer cast. The caller keeps offset
// plus sizeof(T) within the array.
template <typename T>
T At(const unsigned char* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

TEST(MachineState, DefaultRecordAsOtherProcessesReadIt) {
  const MachineState state;
  unsigned char bytes[sizeof(MachineState)];
  std::memcpy(bytes, &state, sizeof bytes);

  EXPECT_EQ(At<double>(bytes, 0), 0.0);
  EXPECT_EQ(At<int32_t>(bytes, 8), 0);
  EXPECT_EQ(At<double>(bytes, 16), 100.0);
  EXPECT_EQ(At<int32_t>(bytes, 24), 0) << "Initializing";
  EXPECT_EQ(At<int32_t>(bytes, 28), 1) << "millimetres";
  for (size_t offset = 32; offset < 56; offset += 4) EXPECT_EQ(At<int32_t>(bytes, offset), 0);
  for (size_t offset = 56; offset < 128; offset += 8) EXPECT_EQ(At<double>(bytes, offset), 0.0);
  EXPECT_EQ(bytes[128], 0) << "not connected";
  EXPECT_EQ(At<double>(bytes, 136), 100.0);
  EXPECT_EQ(At<double>(bytes, 144), 100.0);
  EXPECT_EQ(At<double>(bytes, 152), 100.0);
  for (size_t offset = 160; offset < 352; offset += 8) EXPECT_EQ(At<double>(bytes, offset), 0.0);
  // Four bytes follow the int32_t at 8 and seven the flag at 128, so that the next doubles start
  // at 16 and 136. The language does not promise zeros in padding.
  for (size_t offset : {12, 13, 14, 15, 129, 130, 131, 132, 133, 134, 135}) {
    EXPECT_EQ(bytes[offset], 0) << "padding byte " << offset;
  }
}

TEST(MachineState, FieldsLandAtTheirOffsets) {
  MachineState state;
  state.State = MachineStateKind::ConnectionLost;
  state.Connected = true;
  state.MachinePosition = geVector3(1, 2, 3);
  state.Offsets[MachineState::OffsetG92] = geVector3(7, 8, 9);
  unsigned char bytes[sizeof(MachineState)];
  std::memcpy(bytes, &state, sizeof bytes);
  EXPECT_EQ(At<int32_t>(bytes, 24), 13);
  EXPECT_EQ(bytes[128], 1);
  // This is y: the position starts at 80, one double earlier.
  EXPECT_EQ(At<double>(bytes, 88), 2.0);
  EXPECT_EQ(At<double>(bytes, 328), 7.0);
  EXPECT_EQ(At<double>(bytes, 344), 9.0);
}

}  // namespace
