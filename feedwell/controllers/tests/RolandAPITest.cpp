/*
 * Checks how the Roland SDK library is found, loaded, checked and let go through RolandAPI::Get.
 * Each test but the last sets up a simulated library, calls Get, and looks either at the
 * exception's code and text or at the simulator's counts of loads and closes. Codes follow the
 * stage that failed: 0 for loading, 1 for reaching the interface, 2 for the version. The shared
 * pointers decide the library's lifetime, so a test has to drop them all before it can see a new
 * load.
 */
#include <gtest/gtest.h>

#include "feedwell/controllers/RolandAPI.h"
#include "testing/de3sim/SimulatorEnvironment.h"

namespace {

using roland::RolandAPI;
using roland::detail::api_exception;

// Runs Get and hands back the exception it raised.
api_exception GetFailure() {
  try {
    RolandAPI::Get();
  } catch (const api_exception& error) {
    return error;
  }
  // ADD_FAILURE does not leave the function, so a value is still needed; its code of -1 matches
  // none of the codes that the callers expect.
  ADD_FAILURE() << "Get did not raise";
  return api_exception(-1, 0, "");
}

TEST(RolandAPI, VersionCheck) {
  struct Case {
    const char* reported;
    bool accepted;
  };
  // The version must match exactly: a longer text, a shorter one and another letter case are all
  // refused.
  const Case cases[] = {{"V100", true},  {"V1000", false}, {"V10", false},
                        {"v100", false}, {"", false},      {"V101", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    // Each case gets its own environment. The api pointer below is declared after it and so
    // released first, which lets the next case load and check the library anew.
    SimulatorEnvironment env;
    env.Sim().SetVersion(c.reported);
    if (c.accepted) {
      std::shared_ptr<RolandAPI> api = RolandAPI::Get();
      ASSERT_NE(api->Sdk(), nullptr);
      EXPECT_FALSE(api->IsOpen());
      continue;
    }
    const api_exception error = GetFailure();
    EXPECT_EQ(error.Code, 2);
    EXPECT_EQ(error.SystemError, 0u);
    EXPECT_EQ(std::string(error.what()),
              std::string("Wrong version of a library. Expected 'V100' got '") + c.reported + "'.");
  }
}

TEST(RolandAPI, MissingLibraryIsCodeZeroWithTheLoaderText) {
  SimulatorEnvironment env;
  env.UseLibrary("/nonexistent/libnothing.so");
  const api_exception error = GetFailure();
  EXPECT_EQ(error.Code, 0);
  const std::string message = error.what();
  // rfind with position 0 can match only at the start, so this tests for a prefix; the loader's
  // own text after it varies by system.
  EXPECT_EQ(message.rfind("Error opening library. Reason ", 0), 0u) << message;
  EXPECT_NE(message.find("/nonexistent/libnothing.so"), std::string::npos) << message;
}

TEST(RolandAPI, MissingExportIsCodeOneWithTheLoaderText) {
  SimulatorEnvironment env;
  env.UseLibrary(DE3SIM_STATE_LIBRARY);  // a library without the factory export
  const api_exception error = GetFailure();
  EXPECT_EQ(error.Code, 1);
  const std::string message = error.what();
  EXPECT_EQ(message.rfind("Cannot access interface. Reason ", 0), 0u) << message;
  EXPECT_NE(message.find(roland::kSdkFactoryExport), std::string::npos) << message;
}

TEST(RolandAPI, NullFactoryIsCodeOneWithoutReason) {
  SimulatorEnvironment env;
  // The export is found but yields no object. No system call failed, so the code is still 1 while
  // the message stops before any reason.
  env.Sim().SetNullFactory(true);
  const api_exception error = GetFailure();
  EXPECT_EQ(error.Code, 1);
  EXPECT_EQ(error.SystemError, 0u);
  EXPECT_STREQ(error.what(), "Cannot access interface.");
}

TEST(RolandAPI, FailedBindingFreesTheLibraryAndLeavesNothingBehind) {
  SimulatorEnvironment env;
  env.Sim().SetVersion("V200");
  const int loadsBefore = env.Sim().LoadCount();
  GetFailure();
  EXPECT_EQ(env.Sim().LoadCount(), loadsBefore + 1);
  env.Sim().SetVersion("V100");
  std::shared_ptr<RolandAPI> api = RolandAPI::Get();
  // A library still held from the refused try would not count as a new load, so the second step up
  // shows that it was freed.
  EXPECT_EQ(env.Sim().LoadCount(), loadsBefore + 2) << "the failed load was not unloaded";
}

TEST(RolandAPI, SharedWhileHeldAndReloadedAfterRelease) {
  SimulatorEnvironment env;
  const int loadsBefore = env.Sim().LoadCount();
  std::shared_ptr<RolandAPI> first = RolandAPI::Get();
  std::shared_ptr<RolandAPI> second = RolandAPI::Get();
  EXPECT_EQ(first, second);
  EXPECT_EQ(env.Sim().LoadCount(), loadsBefore + 1);
  // Both owners have to go before Get loads again; RolandAPI must therefore keep no owning
  // reference of its own.
  first.reset();
  second.reset();
  std::shared_ptr<RolandAPI> third = RolandAPI::Get();
  EXPECT_EQ(env.Sim().LoadCount(), loadsBefore + 2);
}

TEST(RolandAPI, ReleaseClosesOnlyAnOpenDevice) {
  SimulatorEnvironment env;
  RolandAPI::Get().reset();
  EXPECT_EQ(env.Sim().CallCount(de3sim::Call::Close), 0);

  std::shared_ptr<RolandAPI> api = RolandAPI::Get();
  // The device is opened directly on the SDK, past the API object, so SetOpen has to tell it.
  // Release goes by that flag when it decides whether to close.
  ASSERT_TRUE(api->Sdk()->SdkOpen("DE-3"));
  api->SetOpen(true);
  api.reset();
  EXPECT_EQ(env.Sim().CallCount(de3sim::Call::Close), 1);
  EXPECT_FALSE(env.Sim().IsOpen());
}

TEST(RolandAPI, EnvironmentNamesTheOnlyCandidate) {
  ScopedEnvironment env;
  // When the variable is set, the list is exactly this path, with no fallback to the usual places.
  env.Set(roland::kSdkLibraryEnvironment, "/opt/other/libsim.so");
  EXPECT_EQ(RolandAPI::LibraryCandidates(), std::vector<std::string>{"/opt/other/libsim.so"});
  env.Set(roland::kSdkLibraryEnvironment, "");
  const std::vector<std::string> searched = RolandAPI::LibraryCandidates();
  ASSERT_FALSE(searched.empty());
  EXPECT_EQ(searched.back(), roland::kSdkLibraryName) << "the system's library path comes last";
}

}  // namespace
