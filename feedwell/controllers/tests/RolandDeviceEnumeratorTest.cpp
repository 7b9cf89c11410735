/*
 * Runs the Roland enumerator against a simulated DE-3 library: the simulator supplies the device
 * names, Refresh copies them into the caller's vector, and the lookups answer from that same list.
 * The simulator is set up before the enumerator, whose constructor binds the library and throws
 * when it can't.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feedwell/controllers/RolandAPI.h"
#include "feedwell/controllers/RolandDeviceEnumerator.h"
#include "testing/de3sim/SimulatorEnvironment.h"

namespace {

using ::testing::ElementsAre;

TEST(RolandDeviceEnumerator, ListsTheLibrarysDevices) {
  SimulatorEnvironment env;
  const std::string longName(300, 'x');
  env.Sim().SetDevices({"DE-3", "DE-3 #2", longName});
  RolandDeviceEnumerator devices;
  // The stale entry must vanish: Refresh replaces the contents, it does not append.
  std::vector<std::string> names{"left over"};
  devices.Refresh(names);
  // The 300-character name comes back as its first 254 characters.
  EXPECT_THAT(names, ElementsAre("DE-3", "DE-3 #2", std::string(254, 'x')));

  EXPECT_EQ(devices.FindDevice("DE-3 #2", 17), 1) << "the number is not used";
  EXPECT_EQ(devices.FindDevice("DE", -1), -1);
  std::string name;
  int number = 0;
  ASSERT_TRUE(devices.GetDevice(1, name, number));
  EXPECT_EQ(name, "DE-3 #2");
  EXPECT_EQ(number, -1);
  EXPECT_EQ(devices.GetDeviceName(0), "DE-3");
  for (int index : {-1, 3}) {
    EXPECT_FALSE(devices.GetDevice(index, name, number));
    EXPECT_EQ(devices.GetDeviceName(index), "");
  }
}

TEST(RolandDeviceEnumerator, NamesThatCannotBeReadAreLeftOut) {
  SimulatorEnvironment env;
  RolandDeviceEnumerator devices;
  std::vector<std::string> names;
  devices.Refresh(names);
  EXPECT_THAT(names, ElementsAre("DE-3"));
  env.Sim().Fail(de3sim::Call::GetDeviceName);
  devices.Refresh(names);
  // The earlier DE-3 goes from the lookups too, not just from the vector.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(devices.FindDevice("DE-3", -1), -1);
}

TEST(RolandDeviceEnumerator, RaisesWhenTheLibraryCannotBeBound) {
  SimulatorEnvironment env;
  env.UseLibrary("/nonexistent/libDE3SDKAPI.so");
  try {
    RolandDeviceEnumerator devices;
    ADD_FAILURE() << "no exception";
  } catch (const roland::detail::api_exception& error) {
    EXPECT_EQ(error.Code, 0);
  }
}

}  // namespace
