#pragma once
// The fixture of the core's tests: a program folder of its own (settings and machine files written
// by the test), interprocess names of its own, and a controller factory that makes recording fakes.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include "feedwell/core/FeedwellApp.h"
#include "testing/FakeController.h"
#include "testing/FakeDeviceEnumerator.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Slowdown.h"
#include "testing/TemporaryFolder.h"

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    environment_.Set("HOME", home_.Native());
    environment_.Set("XDG_DATA_HOME", home_.Native() + "/data");
    environment_.Set("XDG_CACHE_HOME", home_.Native() + "/.cache");
    home_.WriteFile("data/Feedwell/Machines/Machine.ini",
                    "[Dimensions]\nX=300\nY=200\nZ=50\n[Homing]\nEnabled=true\nXPosition=290\nYPosition=190\n"
                    "ZPosition=45\nZTouchPlateEnabled=true\nZTouchPlateThickness=1.5\n[Motion]\nJogFeedrate=20\n");
  }

  // Writes "Feedwell.ini" with these [Setup] lines and the machine file above, then makes the core.
  void MakeApp(const std::string& setupLines = "") {
    home_.WriteFile("data/Feedwell/Feedwell.ini",
                    "[Setup]\n" + setupLines + "\n[MachineTool]\nController=Grbl\nMachineSettingsFile=Machine.ini\n");
    app_ = std::make_unique<FeedwellApp>([this](const std::wstring& name) { return Make(name); });
  }

  // Makes the core with a fake controller installed, idle and connected.
  void MakeAppWithController(const std::string& setupLines = "", const ICNCController::Capabilities& kind = {}) {
    MakeApp(setupLines);
    fakeKind_ = kind;
    app_->CreateController(L"Grbl");
    fake_->EmitConnected(true);
    fake_->EmitState(MachineStateKind::Idle);
    fake_->Calls.clear();
  }

  // Runs ask, which loads a job file, and polls until its job is taken or refused; false when
  // neither happened within 20 seconds (of a plain build: testing/Slowdown.h).
  bool AwaitLoad(const std::function<void()>& ask) {
    int ended = 0;
    const boost::signals2::scoped_connection added = app_->ToolpathAdded.connect([&] { ++ended; });
    const boost::signals2::scoped_connection failed = app_->ToolpathLoadFailed.connect([&] { ++ended; });
    ask();
    const auto deadline = std::chrono::steady_clock::now() + ForThisBuild(std::chrono::seconds(20));
    while (ended == 0 && std::chrono::steady_clock::now() < deadline) {
      app_->Poll();
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ended > 0;
  }
  // Loads the file as the window does, and waits for its job (AwaitLoad).
  bool LoadAndWait(const std::string& name, const std::string& path) {
    return AwaitLoad([&] { app_->LoadToolpathFile(name, path); });
  }

  ControllerKit Make(const std::wstring& name) {
    madeNames_.push_back(name);
    if (failNextMake_) {
      failNextMake_ = false;
      throw std::runtime_error("device library missing");
    }
    fake_ = std::make_shared<FakeController>();
    fake_->Kind = fakeKind_;
    enumerator_ = std::make_shared<FakeDeviceEnumerator>(
        std::vector<FakeDeviceEnumerator::Entry>{{"USB Serial", 0, "/dev/ttyUSB0"}, {"Arduino", 1, "/dev/ttyACM0"}});
    return ControllerKit{fake_, enumerator_, name == L"Grbl 0.9" ? name : L"Grbl"};
  }

  TemporaryFolder home_;
  ScopedEnvironment environment_;
  InterprocessIsolation interprocess_;
  ICNCController::Capabilities fakeKind_;
  bool failNextMake_ = false;
  std::vector<std::wstring> madeNames_;
  std::shared_ptr<FakeController> fake_;
  std::shared_ptr<FakeDeviceEnumerator> enumerator_;
  std::unique_ptr<FeedwellApp> app_;
};
