/*
 * Runs the configuration class against a throwaway home folder and compares what it reads, refuses
 * and writes back for the settings file Feedwell.ini and the machine files in the Machines folder.
 * A test writes ini text, constructs a configuration, calls Load, which also picks the machine
 * file, and then LoadMachineSettings, which reads the file picked. SetMachineFile can replace the
 * pick between those two calls. Saving is checked by loading into a second object or by looking at
 * the folders. The last test asks for the application folders in a child process instead.
 */
#include "feedwell/core/FeedwellConfig.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <system_error>

#include <gtest/gtest.h>

#include "feedwell/core/AppFolders.h"
#include "testing/DecimalCommaLocale.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

// The framework builds a new fixture for each test, so no test sees files left by another. A
// configuration must be constructed after the fixture's constructor has set the environment, which
// holds for objects made in a test body. environment_ is declared after home_ and is therefore
// destroyed before it.
class FeedwellConfigTest : public ::testing::Test {
 protected:
  FeedwellConfigTest() {
    environment_.Set("HOME", home_.Native());
    environment_.Set("XDG_DATA_HOME", home_.Native() + "/data");
    // The folders exist before a test begins, so a test about a missing or blocked folder has to
    // remove it first.
    fs::create_directories(Folder() + "/Machines");
  }

  std::string Folder() const { return home_.Native() + "/data/Feedwell"; }
  void WriteSettings(const std::string& text) { home_.WriteFile("data/Feedwell/Feedwell.ini", text); }
  void WriteMachine(const std::string& name, const std::string& text) {
    home_.WriteFile("data/Feedwell/Machines/" + name, text);
  }
  std::string ReadSettings() const { return TemporaryFolder::ReadFile(Folder() + "/Feedwell.ini"); }
  // Directory iteration has no defined order, so the names are sorted to let tests compare them by
  // index. Byte order puts Feedwell.ini first, then Feedwell.ini.unreadable-..., then Machines.
  // Subfolders are listed by name but not entered.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TemporaryFolder home_;
  ScopedEnvironment environment_;
};

// The text as a regular expression that matches it literally.
std::string Escaped(const std::string& text) {
  // In the replacement, $& stands for the matched character, so each special character gets a
  // backslash before it: /tmp/a.b becomes /tmp/a\.b. Without this a dot in the temporary folder's
  // path would match any character.
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Holds only for a configuration that has read no machine file and had no machine value assigned:
// flags are false and numbers are 0.
void ExpectMachineDefaults(const FeedwellConfig& config) {
  EXPECT_FALSE(config.HasZAxis);
  EXPECT_EQ(config.Dimensions.x, 0.0);
  EXPECT_EQ(config.Dimensions.z, 0.0);
  EXPECT_FALSE(config.HomingEnabled);
  EXPECT_EQ(config.HomingPosition.y, 0.0);
  EXPECT_EQ(config.JogFeedrate, 0.0);
  EXPECT_FALSE(config.ZTouchPlateEnabled);
  EXPECT_EQ(config.ZTouchPlateThickness, 0.0);
  EXPECT_FALSE(config.FeedRateOverrideEnabled);
  EXPECT_FALSE(config.SpindleSpeedOverrideEnabled);
}

// With no settings file at all, MachineFile stays empty and LoadMachineSettings leaves the
// defaults alone. This differs from a settings file that exists but names no machine, which
// selects X-Carve.ini.
TEST_F(FeedwellConfigTest, NoSettingsFileGivesDefaults) {
  FeedwellConfig config;
  EXPECT_EQ(config.SettingsFile.ToUtf8(), Folder() + "/Feedwell.ini");
  config.Load();
  config.LoadMachineSettings();
  EXPECT_EQ(config.Controller, L"Grbl");
  EXPECT_EQ(config.DefaultComPort, 0);
  EXPECT_EQ(config.DefaultComPortName, "");
  EXPECT_FALSE(config.CutImmediately);
  EXPECT_FALSE(config.AlwaysHome);
  EXPECT_FALSE(config.WebInterface);
  EXPECT_TRUE(config.MachineFile.IsEmpty());
  ExpectMachineDefaults(config);
}

TEST_F(FeedwellConfigTest, MissingOrEmptyMachineToolFallsBackToTheDefaultMachineFile) {
  // The four texts are a missing section, an empty value, a path that climbs out of the folder and
  // a bare parent folder. None of them leaves MachineFile empty or pointing outside Machines.
  // X-Carve.ini is not written here, so the fallback is a path that need not exist yet.
  for (const char* text : {"[Setup]\nCutImmediately=true\n", "[MachineTool]\nMachineSettingsFile=\n",
                           "[MachineTool]\nMachineSettingsFile=../../escape.ini\n",
                           "[MachineTool]\nMachineSettingsFile=..\n"}) {
    WriteSettings(text);
    FeedwellConfig config;
    config.Load();
    EXPECT_EQ(config.Controller, L"Grbl") << text;
    EXPECT_EQ(config.MachineFile.ToUtf8(), Folder() + "/Machines/X-Carve.ini") << text;
  }
}

TEST_F(FeedwellConfigTest, ReadsEverySetting) {
  // Both accepted spellings of a true value, true and 1, appear in each file. The port name
  // carries a two-byte UTF-8 character, and the controller name has spaces and parentheses that
  // must survive.
  WriteSettings(
      "[Setup]\nDefaultComPort=7\nDefaultComPortName=USB Serial \xc3\xa9\nCutImmediately=true\nAlwaysHome=1\n"
      "WebInterface=true\n[MachineTool]\nController=Emblaser 1 (Rev 2)\nMachineSettingsFile=Shapeoko.ini\n");
  WriteMachine("Shapeoko.ini",
               "[Dimensions]\nX=300\nY=200.5\nZ=50\n[Homing]\nEnabled=true\nXPosition=1.25\nYPosition=2\n"
               "ZPosition=-3\nZTouchPlateEnabled=1\nZTouchPlateThickness=0.8\n[Motion]\nJogFeedrate=25\n"
               "FeedRateOverrideEnabled=true\nSpindleSpeedOverrideEnabled=false\n");
  FeedwellConfig config;
  config.Load();
  config.LoadMachineSettings();
  std::string name;
  // The number is the return value and the name comes back through the argument.
  EXPECT_EQ(config.GetDefaultComPort(name), 7);
  EXPECT_EQ(name, "USB Serial \xc3\xa9");
  EXPECT_TRUE(config.CutImmediately);
  EXPECT_TRUE(config.AlwaysHome);
  EXPECT_TRUE(config.WebInterface);
  EXPECT_EQ(config.Controller, L"Emblaser 1 (Rev 2)");
  EXPECT_EQ(config.MachineFile.ToUtf8(), Folder() + "/Machines/Shapeoko.ini");
  EXPECT_EQ(config.Dimensions.x, 300.0);
  EXPECT_EQ(config.Dimensions.y, 200.5);
  // The file has no key for this flag; it follows from Z=50.
  EXPECT_TRUE(config.HasZAxis);
  EXPECT_TRUE(config.HomingEnabled);
  EXPECT_EQ(config.HomingPosition.x, 1.25);
  EXPECT_EQ(config.HomingPosition.z, -3.0);
  EXPECT_TRUE(config.ZTouchPlateEnabled);
  EXPECT_EQ(config.ZTouchPlateThickness, 0.8);
  EXPECT_EQ(config.JogFeedrate, 25.0);
  EXPECT_TRUE(config.FeedRateOverrideEnabled);
  EXPECT_FALSE(config.SpindleSpeedOverrideEnabled);
}

TEST_F(FeedwellConfigTest, BooleanForms) {
  struct Case {
    const char* value;
    bool read;
  };
  // Only the exact texts true and 1 turn the setting on. The flag's default is also false, so for
  // yes, TRUE, 2 and the empty value this shows that they do not enable it, not whether they were
  // recognised.
  for (const Case& c : {Case{"true", true}, Case{"1", true}, Case{"false", false}, Case{"0", false},
                        Case{"yes", false}, Case{"TRUE", false}, Case{"2", false}, Case{"", false}}) {
    WriteSettings(std::string("[Setup]\nCutImmediately=") + c.value + "\n");
    FeedwellConfig config;
    config.Load();
    EXPECT_EQ(config.CutImmediately, c.read) << c.value;
  }
}

TEST_F(FeedwellConfigTest, ValueOfTheWrongFormReadsAsItsDefault) {
  WriteSettings("[Setup]\nDefaultComPort=seven\n");
  // A number has to fit as a whole: X=1,5 gives 0 and not 1. Z=2 beside the two bad values is
  // still read, so one bad value does not discard its section.
  WriteMachine("m.ini", "[Dimensions]\nX=1,5\nY=abc\nZ=2\n[Motion]\nJogFeedrate=\n");
  FeedwellConfig config;
  config.Load();
  // This has to follow Load, because a settings file without a machine entry makes Load select
  // X-Carve.ini and would replace an earlier choice.
  config.SetMachineFile(L"m.ini");
  config.LoadMachineSettings();
  EXPECT_EQ(config.DefaultComPort, 0);
  EXPECT_EQ(config.Dimensions.x, 0.0);
  EXPECT_EQ(config.Dimensions.y, 0.0);
  EXPECT_EQ(config.Dimensions.z, 2.0);
  EXPECT_EQ(config.JogFeedrate, 0.0);
}

TEST_F(FeedwellConfigTest, ZAxisFollowsTheDepth) {
  // Only a depth above 0 counts as a Z axis; -5 gives none. The pair deduces const char* from each
  // literal, so texts of different lengths share one type and can stand in one list.
  for (const auto& [depth, hasZ] : {std::pair{"0", false}, std::pair{"50", true}, std::pair{"-5", false}}) {
    WriteMachine("m.ini", std::string("[Dimensions]\nZ=") + depth + "\n");
    FeedwellConfig config;
    config.SetMachineFile(L"m.ini");
    config.LoadMachineSettings();
    EXPECT_EQ(config.HasZAxis, hasZ) << depth;
  }
}

TEST_F(FeedwellConfigTest, SaveLoadSaveGivesTheSameText) {
  DecimalCommaLocale desktopLocale;  // the toolkit's locale must not reach the files
  FeedwellConfig config;
  config.DefaultComPort = 3;
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the C
  // of COM3 would be read as part of \x9c.
  config.DefaultComPortName = "Arduino Uno (\xe2\x80\x9c" "COM3\xe2\x80\x9d)";
  config.CutImmediately = true;
  config.WebInterface = true;
  config.Controller = L"Grbl 0.9 \u00e9";
  config.SetMachineFile(L"Mill.ini");
  // These values are hard to carry through text: 0.1 and 1/3 have no exact binary form, and 1e-300
  // would become 0 if written with a fixed number of decimals.
  config.Dimensions = geVector3(0.1, 1.0 / 3.0, 1e-300);
  config.HomingEnabled = true;
  // Since -0.0 equals 0.0 in a comparison, a sign that was written but lost on reading would show
  // only when the two saved texts are compared.
  config.HomingPosition = geVector3(-0.0, 123456789.123456789, 2.5);
  config.JogFeedrate = 12.75;
  config.ZTouchPlateThickness = 0.7;
  config.Save();
  std::string reason;
  EXPECT_TRUE(config.SaveMachineSettings(reason)) << reason;
  const std::string settings = ReadSettings();
  const std::string machine = TemporaryFolder::ReadFile(Folder() + "/Machines/Mill.ini");
  EXPECT_NE(settings.find("WebInterface=true"), std::string::npos) << settings;
  // Seventeen significant digits are enough to get any double back exactly. The search also fails
  // if the desktop locale's comma replaces the point.
  EXPECT_NE(machine.find("X=0.10000000000000001"), std::string::npos) << machine;

  FeedwellConfig again;
  again.Load();
  again.LoadMachineSettings();
  EXPECT_TRUE(again.WebInterface);
  EXPECT_EQ(again.Controller, config.Controller);
  EXPECT_EQ(again.DefaultComPortName, config.DefaultComPortName);
  EXPECT_EQ(again.Dimensions.y, config.Dimensions.y);
  EXPECT_EQ(again.Dimensions.z, config.Dimensions.z);
  EXPECT_EQ(again.HomingPosition.y, config.HomingPosition.y);
  again.Save();
  EXPECT_TRUE(again.SaveMachineSettings(reason)) << reason;
  EXPECT_EQ(ReadSettings(), settings);
  EXPECT_EQ(TemporaryFolder::ReadFile(Folder() + "/Machines/Mill.ini"), machine);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Feedwell.ini", "Machines"})) << "a temporary file was left";
}

TEST_F(FeedwellConfigTest, UnparsableSettingsAreKeptAsideNotOverwritten) {
  const std::string precious = "[Setup]\nDefaultComPort=4\n[Setup]\nbroken line without equals\n";
  WriteSettings(precious);
  FeedwellConfig config;
  const std::string told = config.Load();
  // regex_match must cover the whole notice, so added or missing words fail. The time stamp is the
  // one part left open, as eight digits, T, six digits and Z.
  EXPECT_TRUE(std::regex_match(told, std::regex("The settings file Feedwell\\.ini was not read: it could not be parsed "
                                                "\\(line 3: duplicate section name\\)\\. Feedwell goes on with the "
                                                "default settings, and has kept the file with \"\\.unreadable-"
                                                "[0-9]{8}T[0-9]{6}Z\" added to its name\\. Its folder: " +
                                                Escaped(Folder()) + "\\.")))
      << told;
  EXPECT_EQ(config.DefaultComPort, 0);
  EXPECT_TRUE(config.MachineFile.IsEmpty());
  // The window saves the settings at its first change; what the user had survives beside them.
  config.Save();
  const auto entries = FolderEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "Feedwell.ini");
  // rfind with position 0 looks only at the start of the name, which makes it a prefix test.
  ASSERT_EQ(entries[1].rfind("Feedwell.ini.unreadable-", 0), 0u) << entries[1];
  // Cutting Feedwell.ini off the entry leaves the suffix with its actual time, and the notice must
  // quote that same suffix for the user to find the file.
  EXPECT_NE(told.find(entries[1].substr(std::string("Feedwell.ini").size())), std::string::npos)
      << "the name it was kept under";
  EXPECT_EQ(TemporaryFolder::ReadFile(Folder() + "/" + entries[1]), precious);

  // The defaults written then read back as a working configuration with the default machine.
  FeedwellConfig next;
  next.Load();
  EXPECT_EQ(next.MachineFile.ToUtf8(), Folder() + "/Machines/X-Carve.ini");
}

// Whatever stands at a settings file's path that is not a regular file of a sane size is never
// opened (a FIFO would hold the start for ever): the values stay as they were, and the user is told
// why. Saving puts a regular file in its place, never writing into it; a file that was there (one
// too large) is kept aside first, as one that cannot be parsed is.
TEST_F(FeedwellConfigTest, WhatIsNotARegularFileOfASaneSizeIsNotReadAndTheUserIsToldWhy) {
  const std::string settings = Folder() + "/Feedwell.ini";
  const std::string machine = Folder() + "/Machines/Machine.ini";
  // The section line is 8 bytes and the filler 1048576, which gives the 1048584 bytes quoted in
  // the expected reason, just above the limit.
  const std::string large = "[Setup]\n" + std::string(1 << 20, ';');
  const struct {
    const char* what;
    // The return type must be void, because ASSERT_EQ in the FIFO case leaves its function with a
    // plain return.
    std::function<void(const std::string&)> make;
    std::string reason;
    bool kept;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is not a regular file",
       false},
      {"a link to a device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
       "it is not a regular file", false},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, "it is a folder", false},
      {"a file beyond 1 MiB", [&](const std::string& path) { std::ofstream(path) << large; },
       "it is larger than 1 MiB (1048584 bytes)", true},
  };
  // The notice's text, with what stands in place of the time a file was kept aside at.
  const auto told = [](const std::string& text) {
    // Replacing the stamp with a fixed word lets whole notices be compared as plain text, whenever
    // the file was set aside.
    return std::regex_replace(text, std::regex("unreadable-[0-9]{8}T[0-9]{6}Z"), "unreadable-TIME");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(Folder() + "/Machines")) fs::remove_all(entry.path());
    // FolderEntries returns a finished list, so removing entries does not disturb the loop.
    // Machines itself stays, because the next case creates its object inside it.
    for (const std::string& name : FolderEntries()) {
      if (name != "Machines") fs::remove_all(Folder() + "/" + name);
    }
    c.make(settings);
    c.make(machine);
    const std::string kept = c.kept ? ", and has kept the file with \".unreadable-TIME\" added to its name" : "";
    FeedwellConfig config;
    EXPECT_EQ(told(config.Load()), "The settings file Feedwell.ini was not read: " + c.reason +
                                       ". Feedwell goes on with the default settings" + kept + ". Its folder: " +
                                       Folder() + ".");
    EXPECT_TRUE(config.MachineFile.IsEmpty());
    config.SetMachineFile(L"Machine.ini");
    // A value other than the default of 0 makes it visible that the refused load left the setting
    // alone instead of resetting it.
    config.JogFeedrate = 7;
    EXPECT_EQ(told(config.LoadMachineSettings()), "The machine file Machine.ini was not read: " + c.reason +
                                                      ". Feedwell goes on with the machine settings it had" + kept +
                                                      ". Its folder: " + Folder() + "/Machines.");
    EXPECT_EQ(config.JogFeedrate, 7.0);
    // A folder is checked for reading only; the steps below expect a regular file to end up at
    // both paths.
    if (std::string(c.what) == "a folder") continue;
    config.Save();
    std::string reason;
    EXPECT_TRUE(config.SaveMachineSettings(reason)) << reason;
    // symlink_status does not follow links, so the entry itself is judged: a link still standing
    // there fails the check.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(settings))) << "the settings went into what stood there";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(machine))) << "the machine file went into what stood there";
    // An empty text from Load means there is nothing to tell, so the file just saved can be read
    // again.
    EXPECT_EQ(FeedwellConfig().Load(), "");
    if (!c.kept) continue;
    for (const std::string& folder : {Folder(), Folder() + "/Machines"}) {
      int keptAside = 0;
      for (const auto& entry : fs::directory_iterator(folder)) {
        // The comparison adds 1 for a match. The name is tested first, so only files set aside are
        // read, not the Machines folder. Exactly one per folder means the large file was neither
        // lost nor set aside twice.
        keptAside += entry.path().filename().string().find(".ini.unreadable-") != std::string::npos &&
                     TemporaryFolder::ReadFile(entry.path().string()) == large;
      }
      EXPECT_EQ(keptAside, 1) << folder;
    }
  }
}

TEST_F(FeedwellConfigTest, UnparsableMachineFileKeepsThePreviousValuesAndTheFile) {
  WriteMachine("good.ini", "[Dimensions]\nX=100\n");
  WriteMachine("bad.ini", "[Dimensions\nX=5\n");
  FeedwellConfig config;
  config.SetMachineFile(L"good.ini");
  config.LoadMachineSettings();
  // From here MachineFile names bad.ini although its values are refused, so the save below writes
  // the values from good.ini to the bad file's path. The user's text survives only in the copy set
  // aside.
  config.SetMachineFile(L"bad.ini");
  config.LoadMachineSettings();
  EXPECT_EQ(config.Dimensions.x, 100.0);
  std::string reason;
  EXPECT_TRUE(config.SaveMachineSettings(reason)) << reason;
  bool keptAside = false;
  for (const auto& entry : fs::directory_iterator(Folder() + "/Machines")) {
    if (entry.path().filename().string().rfind("bad.ini.unreadable-", 0) == 0) {
      keptAside = TemporaryFolder::ReadFile(entry.path().string()) == "[Dimensions\nX=5\n";
    }
  }
  EXPECT_TRUE(keptAside);
}

TEST_F(FeedwellConfigTest, SwitchToAMissingMachineFileKeepsTheValues) {
  WriteMachine("good.ini", "[Dimensions]\nX=100\n[Motion]\nJogFeedrate=9\n");
  FeedwellConfig config;
  config.SetMachineFile(L"good.ini");
  config.LoadMachineSettings();
  config.SetMachineFile(L"missing.ini");
  config.LoadMachineSettings();
  // The switch itself takes effect even though there is nothing to read; a later save would go to
  // missing.ini with the values carried over.
  EXPECT_EQ(config.MachineFile.GetFileName(), "missing.ini");
  EXPECT_EQ(config.Dimensions.x, 100.0);
  EXPECT_EQ(config.JogFeedrate, 9.0);
  // A readable file with a missing key sets that value to 0.
  WriteMachine("partial.ini", "[Dimensions]\nY=4\n");
  config.SetMachineFile(L"partial.ini");
  config.LoadMachineSettings();
  EXPECT_EQ(config.Dimensions.x, 0.0);
  EXPECT_EQ(config.Dimensions.y, 4.0);
}

TEST_F(FeedwellConfigTest, MachineFileNamesStayInsideTheMachinesFolder) {
  FeedwellConfig config;
  // A valid name is set first so that a refusal shows: each rejected name must leave a.ini
  // selected. The names cover separators, an absolute path, both dot entries and the empty name.
  config.SetMachineFile(L"a.ini");
  for (const wchar_t* name : {L"../x.ini", L"sub/x.ini", L"/etc/x.ini", L"..", L".", L""}) {
    config.SetMachineFile(name);
    EXPECT_EQ(config.MachineFile.ToUtf8(), Folder() + "/Machines/a.ini") << name;
  }
}

TEST_F(FeedwellConfigTest, ListsOnlyIniFilesOfTheMachinesFolder) {
  WriteMachine("one.ini", "");
  WriteMachine("two.INI", "");
  WriteMachine("notes.txt", "");
  // A folder whose name ends in .ini must not be listed, and neither is two.INI, since the
  // extension is matched by case.
  fs::create_directories(Folder() + "/Machines/folder.ini");
  FeedwellConfig config;
  EXPECT_TRUE(config.ListMachineFiles().empty()) << "no machine file, no folder";
  config.SetMachineFile(L"one.ini");
  EXPECT_EQ(config.ListMachineFiles(), (std::vector<std::wstring>{L"one.ini"}));
  // MachineFile still points into the removed folder; the list must then be empty, and an
  // exception would fail the test.
  fs::remove_all(Folder() + "/Machines");
  EXPECT_TRUE(config.ListMachineFiles().empty());
}

TEST_F(FeedwellConfigTest, AFreshInstallCreatesTheFoldersItsSavesNeed) {
  fs::remove_all(Folder());
  FeedwellConfig config;
  config.SetMachineFile(L"m.ini");
  config.JogFeedrate = 25;
  std::string reason;
  // The machine file is saved first, so this call has to create both the Feedwell folder and
  // Machines below it.
  EXPECT_TRUE(config.SaveMachineSettings(reason)) << reason;
  config.Save();
  FeedwellConfig again;
  again.Load();
  again.LoadMachineSettings();
  EXPECT_EQ(again.MachineFile.ToUtf8(), Folder() + "/Machines/m.ini");
  EXPECT_EQ(again.JogFeedrate, 25.0);
}

TEST_F(FeedwellConfigTest, AFailedSaveWritesNothingAndTellsTheSystemsReason) {
  fs::remove_all(Folder() + "/Machines");
  // With a regular file in the middle of the path Machines/m.ini, the system answers ENOTDIR. This
  // also holds for root, whom permission bits would not stop.
  home_.WriteFile("data/Feedwell/Machines", "a file where the folder belongs");
  FeedwellConfig config;
  config.SetMachineFile(L"m.ini");
  std::string reason;
  EXPECT_FALSE(config.SaveMachineSettings(reason));
  EXPECT_EQ(reason, std::system_category().message(ENOTDIR)) << reason;
  EXPECT_EQ(TemporaryFolder::ReadFile(Folder() + "/Machines"), "a file where the folder belongs");
}

TEST_F(FeedwellConfigTest, MachineNameIsTheFileNameWithoutExtension) {
  FeedwellConfig config;
  // With no machine file chosen the name is empty.
  EXPECT_EQ(L"", config.GetMachineName());
  config.SetMachineFile(L"X-Carve 1000.ini");
  EXPECT_EQ(L"X-Carve 1000", config.GetMachineName());
  std::string reason;
  EXPECT_TRUE(config.SaveMachineSettings(reason)) << reason;
}

TEST(AppFolders, LogsFolderIsBelowTheDataHomeAndCreated) {
  TemporaryFolder home;
  // The folder is computed once per process, so a child process asks.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // A failed expectation in the child would not reach the parent's results, so the outcome travels
  // as the exit code. _exit skips destructors, which leaves the temporary folder to the parent.
  if (child == 0) {
    ::setenv("XDG_DATA_HOME", (home.Native() + "/share").c_str(), 1);
    const FilePath logs = GetLogsFolder();
    // The folder must exist after the call alone, since nothing here creates it.
    const bool right = logs.ToUtf8() == home.Native() + "/share/Feedwell/Logs" && fs::is_directory(logs.ToUtf8()) &&
                       GetAppDataFolder().ToUtf8() == home.Native() + "/share/Feedwell";
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has meaning only after a normal exit, so that is tested first; a child ended by
  // a signal fails too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
