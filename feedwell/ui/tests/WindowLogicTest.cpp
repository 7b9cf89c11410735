// The window-independent rules behind the main window and its dialogs.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <wx/string.h>

#include "feedwell/ui/ConsoleText.h"
#include "feedwell/ui/DriveToTarget.h"
#include "feedwell/ui/FileNameRules.h"
#include "feedwell/ui/JogSteps.h"
#include "feedwell/ui/MachineStatusDisplay.h"
#include "feedwell/ui/NoticeBox.h"
#include "feedwell/ui/PortChangeNotifier.h"
#include "feedwell/ui/PortChoice.h"
#include "feedwell/ui/PortWatcher.h"
#include "feedwell/ui/PositionPreset.h"
#include "feedwell/ui/RunProgress.h"
#include "feedwell/ui/TextFitting.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/PseudoTerminal.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

// Each state's text and colour; while a job runs, the same but for Idle, which never says that the
// machine is ready for a job then.
TEST(StatusForState, TextAndColourOfEveryState) {
  const StatusColour black{0, 0, 0}, blue{0, 0, 255}, red{255, 0, 0};
  const struct {
    int state;
    const wchar_t* text;
    StatusColour colour;
  } cases[] = {{0, L"Initializing", black}, {1, L"Ready", blue},   {2, L"Queue", black},  {3, L"Alarm", red},
               {4, L"Sleeping: press ABORT! to wake it", black},   {5, L"Unknown", black}, {6, L"Run", red},
               {7, L"Unknown", black},      {8, L"Hold", black},   {9, L"Home", red},     {10, L"Unknown", black},
               {11, L"Unknown", black},     {12, L"Check", black}, {13, L"Connection with the device lost", red}};
  for (const auto& c : cases) {
    for (const bool jobRunning : {false, true}) {
      const StatusText status = StatusForState(c.state, jobRunning);
      const bool idleInAJob = c.state == 1 && jobRunning;
      EXPECT_EQ(idleInAJob ? L"Job running" : c.text, status.text) << c.state;
      EXPECT_TRUE((idleInAJob ? red : c.colour) == status.colour) << c.state;
    }
  }
}

TEST(ControlStatesFor, EnablingTable) {
  const struct {
    int state;
    bool connected, job, homing;
    bool abort, cut, motion, homingButton, portAndSettings;
    bool running = false;
    bool answering = true;
  } cases[] = {
      // Ready and connected: motion; cut only with a job.
      {1, true, false, true, false, false, true, true, true},
      {1, true, true, false, false, true, true, false, true},
      // Ready but not connected: nothing moves; homing follows the machine file alone.
      {1, false, true, true, false, false, false, true, true},
      {1, false, true, false, false, false, false, false, true},
      // Alarm while connected: abort and homing, no motion.
      {3, true, true, true, true, false, false, true, true},
      {3, true, true, false, true, false, false, false, true},
      // A running job locks the port and the settings.
      {6, true, true, true, true, false, false, false, false},
      {8, true, true, true, true, false, false, false, false},
      {2, true, true, true, true, false, false, false, false},
      {9, true, false, true, true, false, false, false, false},
      // Lost or unknown.
      {13, false, true, true, false, false, false, false, true},
      {0, true, false, true, true, false, false, false, true},
      {4, true, false, true, true, false, false, false, true},
      // Grbl's check mode takes jobs as Ready does, and neither does while a job runs, nor homes then.
      {12, true, true, true, false, true, true, false, true},
      {12, true, true, true, true, false, false, false, false, true},
      {1, true, true, true, true, false, false, false, false, true},
      // A machine fallen silent takes no job, motion or homing until it is heard again.
      {1, true, true, true, false, false, false, false, true, false, false},
      {3, true, true, true, true, false, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " connected " << c.connected << " job " << c.job
                                    << " homing " << c.homing << " answering " << c.answering);
    const ControlStates states = ControlStatesFor(c.state, c.connected, c.job, c.homing, c.running, c.answering);
    EXPECT_EQ(c.abort, states.abort);
    EXPECT_EQ(c.cut, states.cut);
    EXPECT_EQ(c.motion, states.motion);
    EXPECT_EQ(c.homingButton, states.homing);
    EXPECT_EQ(c.portAndSettings, states.portAndSettings);
  }
}

TEST(DriveToTarget, RefusedOutsideTheFieldsRangeAndTheMachinesTravel) {
  const struct {
    double target, current, travel;
    bool refused;
  } cases[] = {
      {250, 0, 300, false},   {-300, 0, 300, false}, {301, 0, 300, true},  {9999, 0, 300, true},
      {400, 200, 300, false}, {-150, 200, 300, true}, {9999, 0, 0, false}, {10000, 0, 0, true},
      {-10000, 0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.refused, !RefusalOfDriveToTarget(L"X", c.target, c.current, c.travel).empty())
        << c.target << " from " << c.current << " on " << c.travel;
  EXPECT_EQ(L"The Y target 10000 is outside -9999 to 9999.", RefusalOfDriveToTarget(L"Y", 10000, 0, 0));
  EXPECT_EQ(L"The X target 9999 is outside the machine's travel: it is 9999 away from the current position, and the "
            L"machine travels 300 along X.",
            RefusalOfDriveToTarget(L"X", 9999, 0, 300));
}

TEST(DriveToTarget, TypedNumbersWithTheLocalesDecimalSeparatorAndTheNearestWholeNumber) {
  const struct {
    const char* text;
    bool comma;  // the locale writes a decimal comma
    std::optional<double> number;
  } cases[] = {
      {"12.5", false, 12.5},  {" -4 ", false, -4},        {"+7", false, 7},        {"12,5", false, std::nullopt},
      {"12,5", true, 12.5},   {"12.5", true, 12.5},       {"1,234.5", true, std::nullopt},
      {"abc", false, std::nullopt}, {"", false, std::nullopt}, {"12abc", false, std::nullopt},
      {"inf", false, std::nullopt}, {"nan", false, std::nullopt}, {"1e3", false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.comma ? " (decimal comma)" : ""));
    std::optional<DecimalCommaLocale> comma;
    if (c.comma) comma.emplace();
    EXPECT_EQ(c.number, ParseTypedTarget(c.text));
  }
  EXPECT_EQ(13, WholeTarget(12.5));
  EXPECT_EQ(-13, WholeTarget(-12.5));
  EXPECT_EQ(12, WholeTarget(12.4999));
  EXPECT_EQ(L"The Z target \"abc\" is not a number.", RefusalOfTypedTarget(L"Z", L"abc"));
}

TEST(RunProgress, PercentagesOfWholeRuns) {
  const struct {
    int total;
    std::vector<int> percents;
  } cases[] = {{10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
               {3, {34, 67, 100}},
               {1, {100}},
               {7, {15, 29, 43, 57, 71, 85, 100}}};
  for (const auto& c : cases) {
    RunProgress progress([] { return std::chrono::milliseconds(0); });
    std::vector<int> percents;
    for (int remaining = c.total; remaining >= 1; --remaining) {
      const RunProgress::Display display = progress.Report(remaining, c.total);
      ASSERT_EQ(RunProgress::Display::Kind::Value, display.kind);
      percents.push_back(display.percent);
    }
    EXPECT_EQ(c.percents, percents) << "total " << c.total;
  }
}

TEST(RunProgress, RemainingTimeFromTheFirstReportWithAFakeClock) {
  long long now = 50'000;  // the run was started long before its first report
  RunProgress progress([&now] { return std::chrono::milliseconds(now); });
  // (advance before the report, remaining, total, shown)
  const struct {
    long long advance;
    int remaining, total;
    const wchar_t* shown;
  } steps[] = {{0, 100, 100, L"--:--:--"},        // nothing timed yet
               {2'000, 99, 100, L"00:03:18"},     // 2 s per line, 99 lines
               {2'000, 98, 100, L"00:03:16"},
               {3'600'000, 97, 100, L"32:22:10"},  // rounded up; hours are not wrapped at 24
               {2'000, 1, 100, L"Finishing the last moves"}};  // every line answered
  for (const auto& step : steps) {
    now += step.advance;
    EXPECT_EQ(step.shown, progress.Report(step.remaining, step.total).remaining) << step.remaining;
  }
  progress.Reset();
  now += 10'000;
  EXPECT_EQ(L"--:--:--", progress.Report(5, 5).remaining) << "a new run measures afresh";
  now += 1'500;
  EXPECT_EQ(L"00:00:06", progress.Report(4, 5).remaining) << "1.5 s per line, 4 lines";
  EXPECT_EQ(L"--:--:--", RunProgress([] { return std::chrono::milliseconds(7); }).Report(2, 2).remaining)
      << "no time yet";
}

// Reports noted between two takes give one display, of the last of them; a take with nothing noted
// since, or after a reset, gives none.
TEST(RunProgress, ATakeShowsTheLastReportNotedSinceTheTakeBefore) {
  long long now = 0;
  RunProgress progress([&now] { return std::chrono::milliseconds(now); });
  EXPECT_FALSE(progress.Take()) << "nothing noted";
  for (int remaining = 100; remaining > 90; --remaining) progress.Note(remaining, 100);
  const std::optional<RunProgress::Display> first = progress.Take();
  ASSERT_TRUE(first);
  EXPECT_EQ(10, first->percent) << "the last noted: 9 lines done of 100";
  EXPECT_FALSE(progress.Take()) << "taken already";
  now += 1'000;
  progress.Note(90, 100);
  progress.Note(81, 100);
  EXPECT_EQ(L"00:00:09", progress.Take()->remaining) << "10 lines in the second since the first take, 81 left";
  progress.Note(80, 100);
  progress.Reset();
  EXPECT_FALSE(progress.Take()) << "a report before a reset belongs to the run before";
}

// Lines that take less than a millisecond each: the time per line is a fraction, and whatever is
// left takes at least a second.
TEST(RunProgress, FastLinesGiveATimeAndTheLastSecondIsRoundedUp) {
  std::chrono::microseconds now{0};
  RunProgress progress([&now] { return now; });
  progress.Report(10'000, 10'000);
  now += std::chrono::microseconds(300'000);
  EXPECT_EQ(L"00:00:03", progress.Report(9'000, 10'000).remaining) << "0.3 ms per line, 9000 lines: 2.7 s";
  now += std::chrono::microseconds(2'699'400);
  EXPECT_EQ(L"00:00:01", progress.Report(2, 10'000).remaining) << "0.6 ms left";
  EXPECT_EQ(RunProgress::kFinishing, progress.Report(1, 10'000).remaining) << "every line answered";
}

TEST(RunProgress, AResetInTheMiddleOfARunRestartsTheTimeAndTheCountOfLinesTogether) {
  long long now = 0;
  RunProgress progress([&now] { return std::chrono::milliseconds(now); });
  for (int remaining = 100; remaining >= 50; --remaining, now += 1'000) progress.Report(remaining, 100);
  progress.Reset();  // "Ready" in the middle of the run
  now += 30'000;     // not counted: no line finished in it
  EXPECT_EQ(L"--:--:--", progress.Report(49, 100).remaining) << "nothing timed since the restart";
  now += 2'000;
  const RunProgress::Display display = progress.Report(48, 100);
  EXPECT_EQ(L"00:01:36", display.remaining) << "2 s per line since the restart, 48 lines";
  EXPECT_EQ(53, display.percent) << "the gauge still counts the whole run";
}

TEST(RunProgress, ZeroAndUnknownTotals) {
  RunProgress progress([] { return std::chrono::milliseconds(0); });
  EXPECT_EQ(RunProgress::Display::Kind::Zero, progress.Report(0, 0).kind);
  EXPECT_EQ(RunProgress::Display::Kind::Pulse, progress.Report(3, -1).kind);
}

TEST(JogSteps, EntriesAndSteps) {
  const float steps[] = {0.05f, 0.1f, 1.0f, 5.0f, 10.0f, 15.0f, 20.0f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(steps[i], JogStepForIndex(i)) << kJogStepEntries[i];
  EXPECT_EQ(1.0f, JogStepForIndex(-1));
  EXPECT_EQ(1.0f, JogStepForIndex(7));
}

TEST(IsUsableFileName, RefusesNamesThatLeaveTheFolderOrCannotBeFileNames) {
  const struct {
    const wchar_t* name;
    bool usable;
  } cases[] = {{L"Corner", true},     {L"Home position 2", true}, {L"a.b", true},     {L"Zéro", true},
               {L"", false},          {L"..", false},             {L"../evil", false}, {L"a/b", false},
               {L"a\\b", false},      {L".hidden", false},        {L"x..y", false},    {L"tab\there", false},
               {L"line\nbreak", false}, {L"del\x7f", false}};
  for (const auto& c : cases) {
    std::wstring message;
    EXPECT_EQ(c.usable, IsUsableFileName(c.name, message)) << wxString(c.name).utf8_str().data();
    EXPECT_EQ(c.usable, message.empty());
  }
}

TEST(ConsoleText, TrimsBothEndsAndStripsControlCharacters) {
  EXPECT_EQ("ok", TrimLine("  ok \r\n"));
  EXPECT_EQ("a b", TrimLine("\t\va b\f"));
  EXPECT_EQ("", TrimLine(" \r\n"));
  EXPECT_EQ("G0 X1", StripControlCharacters("G0\x18 X1\x7f\r"));
  EXPECT_EQ("$H", StripControlCharacters("$H"));
}

TEST(ConsoleText, OneCharacterIsAMachineByteOnlyWhenItsFirmwareTakesIt) {
  const struct {
    const RealtimeCommands& realtime;
    wxString entry;
    std::optional<std::string> byte;
  } cases[] = {
      {RealtimeCommands::Grbl1(), "!", "!"},
      {RealtimeCommands::Grbl1(), "?", "?"},
      {RealtimeCommands::Grbl1(), "~", "~"},
      {RealtimeCommands::Grbl1(), wxString(L"\x18"), "\x18"},
      {RealtimeCommands::Smoothie(), "!", "!"},
      {RealtimeCommands::TinyG(), "%", "%"},
      {RealtimeCommands::Grbl0(), "@", "@"},
      {RealtimeCommands::Grbl1(), "@", std::nullopt},
      {RealtimeCommands::TinyG(), "?", std::nullopt},
      {RealtimeCommands::None(), "!", std::nullopt},
      // Grbl 1.1 takes the bytes 0xA0 and 0x91 as commands; a typed character is no such byte.
      {RealtimeCommands::Grbl1(), wxString(L"\u00A0"), std::nullopt},
      {RealtimeCommands::Grbl1(), wxString(L"\u0091"), std::nullopt},
      {RealtimeCommands::Grbl1(), "!!", std::nullopt},
      {RealtimeCommands::Grbl1(), "$H", std::nullopt},
      {RealtimeCommands::Grbl1(), "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.byte, RealtimeCommand(c.entry, c.realtime)) << c.entry.utf8_string();
}

TEST(ConsoleText, DecodesUtf8AndFallsBackToLatin1) {
  EXPECT_EQ(wxString::FromUTF8("Zéro"), DecodeMachineText("Z\xc3\xa9ro"));
  EXPECT_EQ(wxString(L"Z\u00e9ro"), DecodeMachineText("Z\xe9ro")) << "invalid UTF-8 is shown as Latin-1";
  EXPECT_EQ(wxString(), DecodeMachineText(""));
}

TEST(PositionPreset, WritesSeventeenDigitsWithoutSpacesAndReadsBack) {
  TemporaryFolder folder;
  DecimalCommaLocale comma;
  const std::string path = (folder.Path() / "Corner.ini").string();
  ASSERT_TRUE(WritePresetFile(path, {12, -4, 0.1}));
  EXPECT_EQ("[Position]\nX=12\nY=-4\nZ=0.10000000000000001\n", TemporaryFolder::ReadFile(path));
  const auto read = ReadPresetFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(12, read->x);
  EXPECT_EQ(-4, read->y);
  EXPECT_EQ(0.1, read->z);
}

TEST(PositionPreset, UnreadableIncompleteOrNonNumericFilesGiveNothing) {
  TemporaryFolder folder;
  EXPECT_FALSE(ReadPresetFile((folder.Path() / "missing.ini").string()));
  const struct {
    const char* text;
    bool readable;
  } cases[] = {{"[Position]\nX=1\nY=2\nZ=3\nW=9\n[Other]\nA=1\n", true},
               {"[Position]\nX=1\nY=2\n", false},
               {"[Position]\nX=1\nY=two\nZ=3\n", false},
               {"[Position\nX=1\n", false}};
  for (const auto& c : cases) {
    const std::string path = folder.WriteFile("p.ini", c.text).string();
    EXPECT_EQ(c.readable, ReadPresetFile(path).has_value()) << c.text;
  }
  folder.WriteFile("file", "a file where the folder belongs");
  EXPECT_FALSE(WritePresetFile((folder.Path() / "file" / "p.ini").string(), {1, 2, 3}));
}

// What is not a regular file is never opened: a FIFO with no writer reads as nothing at once, and
// saving a preset under its name replaces it rather than writing into it.
TEST(PositionPreset, AFifoIsNeitherReadNorWrittenInto) {
  TemporaryFolder folder;
  const std::string fifo = (folder.Path() / "Corner.ini").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadPresetFile(fifo));
  EXPECT_FALSE(ReadPresetFile("/dev/zero"));
  ASSERT_TRUE(WritePresetFile(fifo, {1, 2, 3}));
  EXPECT_TRUE(boost::filesystem::is_regular_file(fifo));
  const auto read = ReadPresetFile(fifo);
  ASSERT_TRUE(read);
  EXPECT_EQ(3, read->z);
}

TEST(ChoosePort, TheRememberedPortAndTheOnlyOneOnlyWithoutARememberedPort) {
  struct Case {
    int remembered, count;
    bool portRemembered;
    int chosen;
  };
  const Case cases[] = {
      {1, 3, true, 1},    // the remembered port, wherever it is listed
      {0, 1, true, 0},
      {-1, 1, true, -1},  // absent: the only other port is not chosen in its place
      {-1, 1, false, 0},  // none remembered: the only port is chosen
      {-1, 2, false, -1}, // none is guessed among several
      {-1, 2, true, -1},
      {-1, 0, true, -1},
      {-1, 0, false, -1},
      {3, 3, true, -1},   // an index outside the list is no entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.chosen, ChoosePort(c.remembered, c.count, c.portRemembered))
        << c.remembered << " of " << c.count << (c.portRemembered ? ", a port remembered" : "");
}

TEST(PortWatcher, ReportsAChangeOnlyOnceTwoReadsAgree) {
  std::set<std::string> ports = {"/dev/ttyUSB0"};
  std::vector<std::string> notices;
  PortWatcher watcher([&](bool added, const std::string& port) { notices.push_back((added ? "+" : "-") + port); },
                      [&] { return ports; });
  watcher.Tick();
  EXPECT_TRUE(notices.empty()) << "no change, no notice";
  ports.insert("/dev/ttyACM0");
  watcher.Tick();
  EXPECT_TRUE(notices.empty()) << "a new node may not be usable yet";
  watcher.Tick();
  EXPECT_EQ(std::vector<std::string>{"+/dev/ttyACM0"}, notices);
  // A port that flickers away and back within one read is never reported.
  ports.erase("/dev/ttyUSB0");
  watcher.Tick();
  ports.insert("/dev/ttyUSB0");
  watcher.Tick();
  watcher.Tick();
  EXPECT_EQ(1u, notices.size());
  ports = {"/dev/ttyS4"};
  watcher.Tick();
  watcher.Tick();
  EXPECT_EQ((std::vector<std::string>{"+/dev/ttyACM0", "-/dev/ttyACM0", "-/dev/ttyUSB0", "+/dev/ttyS4"}), notices);
}

TEST(PortWatcher, SystemPortsIncludeExistingExtraPorts) {
  TemporaryFolder folder;
  const std::string present = folder.WriteFile("pty", "").string();
  const std::string absent = (folder.Path() / "gone").string();
  setenv("FEEDWELL_EXTRA_PORTS", (present + ":" + absent + "::").c_str(), 1);
  const std::set<std::string> ports = PortWatcher::SystemPorts();
  unsetenv("FEEDWELL_EXTRA_PORTS");
  EXPECT_EQ(1u, ports.count(present));
  EXPECT_EQ(0u, ports.count(absent));
}

// A port watcher on the system's list that records what it reports ("+port", "-port").
struct RecordingPortWatcher {
  std::vector<std::string> notices;
  PortWatcher watcher{[this](bool added, const std::string& port) { notices.push_back((added ? "+" : "-") + port); }};
  // Once the notification descriptor is readable, ticks twice, as the window does, so that a
  // change is confirmed and reported; false when nothing came within 10 s.
  bool Noticed() {
    pollfd readable{watcher.NotificationFd(), POLLIN, 0};
    if (::poll(&readable, 1, 10000) != 1) return false;
    watcher.Tick();
    watcher.Tick();
    return true;
  }
};

// An extra port that appears or goes makes the notification descriptor readable at once, and the
// next two ticks report it: a file that stands in for a port, and a pseudo-terminal.
TEST(PortWatcher, ExtraPortsThatAppearOrGoAreNoticedAtOnce) {
  TemporaryFolder folder;
  const std::string file = (folder.Path() / "port").string();
  auto terminal = std::make_unique<PseudoTerminal>();
  const std::string pseudoTerminal = terminal->SlaveName();
  ScopedEnvironment environment;
  environment.Set("FEEDWELL_EXTRA_PORTS", file + ":" + pseudoTerminal);
  RecordingPortWatcher recording;
  ASSERT_GE(recording.watcher.NotificationFd(), 0);
  const std::vector<std::string>& notices = recording.notices;
  const auto noticed = [&] { return recording.Noticed(); };
  folder.WriteFile("port", "");
  ASSERT_TRUE(noticed());
  EXPECT_EQ(std::vector<std::string>{"+" + file}, notices);
  std::remove(file.c_str());
  ASSERT_TRUE(noticed());
  EXPECT_EQ((std::vector<std::string>{"+" + file, "-" + file}), notices);
  terminal.reset();
  ASSERT_TRUE(noticed());
  const std::vector<std::string> removed{"+" + file, "-" + file, "-" + pseudoTerminal};
  // Another process may open a pseudo-terminal meanwhile and get the same number: while the port
  // is there again, no change is right too.
  if (::access(pseudoTerminal.c_str(), F_OK) != 0 || notices == removed) {
    EXPECT_EQ(removed, notices);
  } else {
    EXPECT_EQ((std::vector<std::string>{"+" + file, "-" + file}), notices);
  }
}

// An extra port's folder that is removed, or renamed away, and made again is watched again from
// the next tick: the port that comes back in it is noticed at once, as before.
TEST(PortWatcher, AnExtraPortsFolderThatGoesAndComesBackIsWatchedAgain) {
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed away" : "removed");
    TemporaryFolder root;
    const boost::filesystem::path folder = root.Path() / "ports";
    const std::string port = (folder / "port").string();
    boost::filesystem::create_directory(folder);
    ScopedEnvironment environment;
    environment.Set("FEEDWELL_EXTRA_PORTS", port);
    RecordingPortWatcher recording;
    ASSERT_GE(recording.watcher.NotificationFd(), 0);
    const std::vector<std::string>& notices = recording.notices;
    const auto noticed = [&] { return recording.Noticed(); };
    root.WriteFile("ports/port", "");
    ASSERT_TRUE(noticed());
    ASSERT_EQ(std::vector<std::string>{"+" + port}, notices);
    if (renamed) {
      boost::filesystem::rename(folder, root.Path() / "old");
    } else {
      boost::filesystem::remove(port);
      boost::filesystem::remove(folder);
    }
    ASSERT_TRUE(noticed()) << "the folder's going is told";
    ASSERT_EQ((std::vector<std::string>{"+" + port, "-" + port}), notices);
    boost::filesystem::create_directory(folder);
    recording.watcher.Tick();
    root.WriteFile("ports/port", "");
    ASSERT_TRUE(noticed()) << "the folder made again is watched";
    EXPECT_EQ((std::vector<std::string>{"+" + port, "-" + port, "+" + port}), notices);
  }
}

// Only the entries that are ports count, so that other pseudo-terminals (a terminal window
// opening) do not have the port list read.
TEST(PortChangeNotifier, CountsOnlyTheNamedEntriesOfAFolderThatNamesThem) {
  TemporaryFolder named, any;
  PortChangeNotifier notifier({{named.Native(), {"port"}}, {any.Native(), {}}});
  ASSERT_TRUE(notifier.WatchesAll());
  const auto counted = [&](const TemporaryFolder& folder, const std::string& name) {
    folder.WriteFile(name, "");
    pollfd readable{notifier.Fd(), POLLIN, 0};
    return ::poll(&readable, 1, 10000) == 1 && notifier.Take();
  };
  EXPECT_FALSE(counted(named, "other"));
  EXPECT_TRUE(counted(named, "port"));
  EXPECT_TRUE(counted(any, "other"));
  EXPECT_FALSE(notifier.Take()) << "nothing is left";
  const std::map<std::string, std::set<std::string>> absent = {{(named.Path() / "absent").string(), {}}};
  EXPECT_FALSE(PortChangeNotifier(absent).WatchesAll());
}

// While every named entry is there, nothing else in its folder wakes the window (other
// pseudo-terminals come and go all the time on a busy computer); the entry's going, a change of its
// mode and its coming back do. An event is queued as the change is made, so a look that finds
// nothing readable at once finds what there is.
TEST(PortChangeNotifier, WhileTheNamedEntriesAreThereNoOtherEntryOfTheirFolderWakes) {
  TemporaryFolder folder;
  const std::string port = folder.WriteFile("port", "").string();
  PortChangeNotifier notifier(std::map<std::string, std::set<std::string>>{{folder.Native(), {"port"}}});
  ASSERT_TRUE(notifier.WatchesAll());
  const auto readable = [&] {
    pollfd descriptor{notifier.Fd(), POLLIN, 0};
    return ::poll(&descriptor, 1, 0) == 1;
  };
  folder.WriteFile("other", "");
  EXPECT_FALSE(readable()) << "another entry was made";
  boost::filesystem::remove(folder.Path() / "other");
  EXPECT_FALSE(readable()) << "another entry was removed";
  ASSERT_EQ(0, ::chmod(port.c_str(), 0600));
  EXPECT_TRUE(readable() && notifier.Take()) << "the port's mode changed";
  boost::filesystem::remove(port);
  EXPECT_TRUE(readable() && notifier.Take()) << "the port went";
  folder.WriteFile("other", "");
  EXPECT_FALSE(readable() && notifier.Take()) << "another entry while the port is away";
  folder.WriteFile("port", "");
  EXPECT_TRUE(readable() && notifier.Take()) << "the port came back";
  folder.WriteFile("third", "");
  EXPECT_FALSE(readable()) << "another entry once the port is back";
}

namespace {

std::vector<std::wstring> LinesOf(const std::wstring& text) {
  std::vector<std::wstring> lines(1);
  for (wchar_t c : text) {
    if (c == L'\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// The lines a box makes of its text, as it wraps it at spaces and zero-width spaces.
int BoxLines(std::wstring text, int width) {
  std::replace(text.begin(), text.end(), L'\u200B', L' ');
  return FitLines(text, width, 1'000'000, CountCharacters).lines;
}

int Occurrences(const std::wstring& text, const std::wstring& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(TextFitting, MessagesWrapAtSpacesAndTheirEndIsCut) {
  const struct {
    const wchar_t* text;
    int width, lines;
    const wchar_t* fitted;
    bool cut;
  } cases[] = {
      {L"Ready", 10, 1, L"Ready", false},
      {L"the quick brown fox", 9, 2, L"the quick\nbrown fox", false},
      {L"one  two", 20, 1, L"one two", false},
      {L"abcdefghij", 4, 3, L"abcd\nefgh\nij", false},
      {L"one two three four five", 7, 2, L"one two\nthree\u2026", true},
      {L"one two three", 3, 1, L"on\u2026", true},
      {L"first\n\nsecond", 10, 3, L"first\n\nsecond", false},
      {L"first\nsecond\nthird", 10, 2, L"first\nsecond\u2026", true},
      {L"", 5, 1, L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wxString(c.text).utf8_string());
    const FittedText fitted = FitLines(c.text, c.width, c.lines, CountCharacters);
    EXPECT_EQ(c.fitted, fitted.text);
    EXPECT_EQ(c.cut, fitted.cut);
    for (const std::wstring& line : LinesOf(fitted.text)) EXPECT_LE(static_cast<int>(line.size()), c.width);
  }
  // For a box that wraps the text itself, only the breaks inside words are marked.
  const FittedText soft = FitLines(L"the quick brown abcdefghij fox", 9, 5, CountCharacters, Breaks::Soft);
  EXPECT_EQ(L"the quick brown abcdefghi\u200Bj fox", soft.text);
  EXPECT_EQ(4, soft.lines);
  EXPECT_FALSE(soft.cut);
  const FittedText huge = FitLines(std::wstring(10 * kLongestFittedText, L'x'), 50, 3, CountCharacters);
  EXPECT_TRUE(huge.cut);
  EXPECT_EQ(std::wstring(50, L'x') + L"\n" + std::wstring(50, L'x') + L"\n" + std::wstring(49, L'x') + L"\u2026",
            huge.text);
}

TEST(TextFitting, NamesKeepTheirStartAndEnd) {
  const struct {
    const wchar_t* text;
    int width;
    const wchar_t* fitted;
    bool cut;
  } cases[] = {
      {L"part.nc", 10, L"part.nc", false},
      {L"abcdefghij.nc", 8, L"abcd\u2026.nc", true},
      {L"abcdefghij.nc", 1, L"\u2026", true},
      {L"two\nlines\tand a tab", 30, L"two lines and a tab", false},
      {L"", 0, L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wxString(c.text).utf8_string());
    const FittedText fitted = FitName(c.text, c.width, CountCharacters);
    EXPECT_EQ(c.fitted, fitted.text);
    EXPECT_EQ(c.cut, fitted.cut);
  }
  // A name of megabytes is cut before it is measured, a character at a time or not.
  int measured = 0;
  const FittedText huge = FitName(L"start" + std::wstring(4'000'000, L'n') + L".nc", 20, [&](const std::wstring& text) {
    measured = std::max(measured, static_cast<int>(text.size()));
    return static_cast<int>(text.size());
  });
  EXPECT_EQ(L"startnnnnn\u2026nnnnnn.nc", huge.text);
  EXPECT_LE(measured, static_cast<int>(kLongestFittedText));
}

TEST(NoticeBox, ManyOfAKindAreSummedAndTheSameTextIsCounted) {
  const BoxRoom room{80, 30, CountCharacters};
  NoticeBox box;
  EXPECT_TRUE(box.Empty());
  box.Add(L"The machine is in Alarm.");
  for (int job = 0; job < 40; ++job)
    box.Add({L"The toolpath " + std::to_wstring(job) + L".nc was replaced by " + std::to_wstring(job + 1) +
                 L".nc before it ran.",
             UserNotice::Kind::ToolpathReplaced});
  for (int again = 0; again < 3; ++again) box.Add(L"The homing cycle was not started: a job is running.");
  box.Add({L"The toolpath bad.nc was not loaded: it holds NUL bytes.", UserNotice::Kind::ToolpathNotLoaded});
  EXPECT_FALSE(box.Empty());
  EXPECT_EQ(L"The machine is in Alarm.\n\n40 jobs were replaced before they ran; the log names them.\n\n"
            L"The homing cycle was not started: a job is running. (3 times)\n\n"
            L"The toolpath bad.nc was not loaded: it holds NUL bytes.",
            box.Take(room));
  EXPECT_TRUE(box.Empty()) << "what was shown waits no more";

  box.Add({L"The toolpath a.nc was replaced by b.nc before it ran.", UserNotice::Kind::ToolpathReplaced});
  box.Add({L"The toolpath a.nc was not loaded: it is a folder.", UserNotice::Kind::ToolpathNotLoaded});
  box.Add({L"The toolpath c.nc was not loaded: it is not a regular file.", UserNotice::Kind::ToolpathNotLoaded});
  EXPECT_EQ(L"The toolpath a.nc was replaced by b.nc before it ran.\n\n"
            L"2 jobs were not loaded; the log names them and says why.",
            box.Take(room));
}

TEST(NoticeBox, NoBoxOutgrowsItsRoom) {
  for (const int lines : {8, 30, 40}) {
    SCOPED_TRACE(lines);
    const BoxRoom room{56, lines, CountCharacters};
    NoticeBox box;
    const int notices = 300;
    for (int notice = 0; notice < notices; ++notice)
      box.Add(L"The machine refused \"G1 X" + std::to_wstring(notice) + L"\": " + std::wstring(500, L'w'));
    box.Add({L"The toolpath " + std::wstring(4'000'000, L'n') + L".nc was replaced.", UserNotice::Kind::ToolpathReplaced});
    const std::wstring text = box.Take(room);
    EXPECT_LE(BoxLines(text, room.width), lines);
    // Every notice that found no room is counted.
    const std::wstring last = LinesOf(text).back();
    ASSERT_EQ(0u, last.rfind(L"The log holds ", 0)) << wxString(last).utf8_string();
    EXPECT_EQ(notices + 1 - Occurrences(text, L"The machine refused"), std::stoi(last.substr(14)));
  }
}

// A question's text names the job: a name of any length leaves the question in view.
TEST(NoticeBox, ALongNameLeavesTheQuestionAfterItInView) {
  const BoxRoom room{56, 30, CountCharacters};
  const std::wstring question = L"Go on with the job, or stop it?";
  for (const std::wstring& name : {std::wstring(300, L'n') + L".nc", std::wstring(4'000'000, L'n') + L".nc",
                                   L"many words " + std::wstring(100'000, L' ') + L"part.nc"}) {
    const std::wstring text = L"The machine refused line 3 of the toolpath " + name + L":\n\nG1 X1\n\nerror:20\n\n" + question;
    const std::wstring fitted = FitToBox(text, room);
    EXPECT_LE(BoxLines(fitted, room.width), room.lines);
    EXPECT_EQ(question, LinesOf(fitted).back());
  }
}
