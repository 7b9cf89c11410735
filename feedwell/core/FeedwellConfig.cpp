/*
 * Carries settings between the members of one plain record and two INI files, the program's own
 * and the selected machine's. Loading parses a file into a property tree and then copies it key by
 * key into the members; saving builds a fresh tree from the members and hands it to WriteIniFile.
 * MachineFile links the two: Load sets that path from the name in the program's file, so Load or
 * SetMachineFile has to come before LoadMachineSettings.
 */
#include "feedwell/core/FeedwellConfig.h"

#include <boost/property_tree/ptree.hpp>

#include "feedwell/controllers/BaseCNCController.h"
#include "feedwell/core/AppFolders.h"
#include "feedwell/core/IniFile.h"
#include "feedwell/core/logging/Logging.h"
#include "support/text/TextConversions.h"

namespace pt = boost::property_tree;

namespace {

// Stands in when the stored name is missing or not a bare file name. Nothing checks here that the
// file exists.
constexpr const char* kDefaultMachineFile = "X-Carve.ini";

// A name that stays inside the "Machines" folder: no separator, not "." or "..".
bool IsBareFileName(const std::string& name) {
  // "X-Carve.ini" passes; "../Feedwell.ini" fails on its slash and would otherwise lead out of the
  // folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Only joins the parts, so callers pass the name through IsBareFileName first.
FilePath MachinesFolderFile(const std::string& name) {
  FilePath file = GetAppDataFolder();
  file.AppendParts("Machines", name);
  return file;
}

// What the user learns of a file that was not read (nothing when none was there): what Feedwell
// does, then where the file is, so that a long folder, which a box may cut, comes last (the log
// names the file whole). The file's name stands once.
std::string NotReadNotice(const char* what, const FilePath& file, const std::string& whyNot,
                          const std::string& keptSuffix, const char* instead) {
  // ReadIniFile leaves the reason empty for a missing file, so a first start shows no notice.
  if (whyNot.empty()) return {};
  const std::string kept = keptSuffix.empty() ? std::string()
                                              : ", and has kept the file with \"" + keptSuffix + "\" added to its name";
  return std::string("The ") + what + " " + file.GetFileName() + " was not read: " + whyNot + ". Feedwell goes on with " +
         instead + kept + ". Its folder: " + file.GetParentUtf8() + ".";
}

}  // namespace

// MachineFile stays empty until Load or SetMachineFile gives it a path.
FeedwellConfig::FeedwellConfig() : SettingsFile(GetAppDataFolder() / FilePath("Feedwell.ini")) {}

std::string FeedwellConfig::Load() {
  pt::ptree tree;
  std::string whyNot;
  std::string keptSuffix;
  // Returning before the first assignment is what leaves the members untouched after a failed
  // read.
  if (!ReadIniFile(SettingsFile, tree, whyNot, keptSuffix)) {
    return NotReadNotice("settings file", SettingsFile, whyNot, keptSuffix, "the default settings");
  }
  DefaultComPort = GetIniInt(tree, "Setup.DefaultComPort", 0);
  DefaultComPortName = GetIniText(tree, "Setup.DefaultComPortName", "");
  CutImmediately = GetIniBool(tree, "Setup.CutImmediately", false);
  AlwaysHome = GetIniBool(tree, "Setup.AlwaysHome", false);
  WebInterface = GetIniBool(tree, "Setup.WebInterface", false);
  const std::string controller = GetIniText(tree, "MachineTool.Controller", "Grbl");
  Controller = Utf8ToWide(controller);
  // Text that converts to nothing counts as a failed conversion. A key that is present but empty
  // stays empty, because the "Grbl" fallback above serves only a missing key.
  if (Controller.empty() && !controller.empty()) Controller = L"Grbl";  // not UTF-8
  const std::string machineFile = GetIniText(tree, "MachineTool.MachineSettingsFile", "");
  // A missing key arrives here as "", fails the check and selects the default machine file.
  MachineFile = MachinesFolderFile(IsBareFileName(machineFile) ? machineFile : kDefaultMachineFile);
  return {};
}

void FeedwellConfig::Save() const {
  pt::ptree tree;
  PutIniInt(tree, "Setup.DefaultComPort", DefaultComPort);
  PutIniText(tree, "Setup.DefaultComPortName", DefaultComPortName);
  PutIniBool(tree, "Setup.CutImmediately", CutImmediately);
  PutIniBool(tree, "Setup.AlwaysHome", AlwaysHome);
  PutIniBool(tree, "Setup.WebInterface", WebInterface);
  PutIniText(tree, "MachineTool.Controller", WideToUtf8(Controller));
  // Only the name is stored, since Load puts it back under the "Machines" folder.
  PutIniText(tree, "MachineTool.MachineSettingsFile", MachineFile.GetFileName());
  std::string reason;
  if (!WriteIniFile(SettingsFile, tree, reason)) {
    // The logger is held weakly, so it is locked before use; if it is gone, the failure passes
    // silently.
    if (auto log = GetLogger("App").lock()) log->warn("Settings file {} could not be written: {}", SettingsFile.ToUtf8(), reason);
  }
}

std::string FeedwellConfig::LoadMachineSettings() {
  pt::ptree tree;
  std::string whyNot;
  std::string keptSuffix;
  if (!ReadIniFile(MachineFile, tree, whyNot, keptSuffix)) {
    return NotReadNotice("machine file", MachineFile, whyNot, keptSuffix, "the machine settings it had");
  }
  Dimensions.x = GetIniDouble(tree, "Dimensions.X", 0.0);
  Dimensions.y = GetIniDouble(tree, "Dimensions.Y", 0.0);
  Dimensions.z = GetIniDouble(tree, "Dimensions.Z", 0.0);
  HomingEnabled = GetIniBool(tree, "Homing.Enabled", false);
  HomingPosition.x = GetIniDouble(tree, "Homing.XPosition", 0.0);
  HomingPosition.y = GetIniDouble(tree, "Homing.YPosition", 0.0);
  HomingPosition.z = GetIniDouble(tree, "Homing.ZPosition", 0.0);
  JogFeedrate = GetIniDouble(tree, "Motion.JogFeedrate", 0.0);
  // Derived from the depth just read, so it must follow that line: 75 gives true, 0 or a missing
  // key false. Changing Dimensions.z elsewhere does not update it.
  HasZAxis = Dimensions.z > 0.0;
  FeedRateOverrideEnabled = GetIniBool(tree, "Motion.FeedRateOverrideEnabled", false);
  SpindleSpeedOverrideEnabled = GetIniBool(tree, "Motion.SpindleSpeedOverrideEnabled", false);
  ZTouchPlateEnabled = GetIniBool(tree, "Homing.ZTouchPlateEnabled", false);
  ZTouchPlateThickness = GetIniDouble(tree, "Homing.ZTouchPlateThickness", 0.0);
  return {};
}

// The keys must match those in LoadMachineSettings: one left out here vanishes from the file and
// reads as 0 or false at the next load.
bool FeedwellConfig::SaveMachineSettings(std::string& reason) const {
  pt::ptree tree;
  PutIniDouble(tree, "Dimensions.X", Dimensions.x);
  PutIniDouble(tree, "Dimensions.Y", Dimensions.y);
  PutIniDouble(tree, "Dimensions.Z", Dimensions.z);
  PutIniBool(tree, "Homing.Enabled", HomingEnabled);
  PutIniDouble(tree, "Homing.XPosition", HomingPosition.x);
  PutIniDouble(tree, "Homing.YPosition", HomingPosition.y);
  PutIniDouble(tree, "Homing.ZPosition", HomingPosition.z);
  PutIniBool(tree, "Homing.ZTouchPlateEnabled", ZTouchPlateEnabled);
  PutIniDouble(tree, "Homing.ZTouchPlateThickness", ZTouchPlateThickness);
  PutIniDouble(tree, "Motion.JogFeedrate", JogFeedrate);
  PutIniBool(tree, "Motion.FeedRateOverrideEnabled", FeedRateOverrideEnabled);
  PutIniBool(tree, "Motion.SpindleSpeedOverrideEnabled", SpindleSpeedOverrideEnabled);
  return WriteIniFile(MachineFile, tree, reason);
}

void FeedwellConfig::SetMachineFile(const std::wstring& name) {
  const std::string narrow = WideToUtf8(name);
  // Only the path changes. The values in memory still belong to the previous machine until
  // LoadMachineSettings runs, and saving before that would write them under the new name.
  if (IsBareFileName(narrow)) MachineFile = MachinesFolderFile(narrow);
}

double FeedwellConfig::EffectiveJogFeedrate() const {
  // The test also sends negative rates and NaN to the default: 50 stays 50, while -5 does not
  // pass.
  return JogFeedrate > 0.0 ? JogFeedrate : BaseCNCController::DefaultJogFeedRate;
}

std::wstring FeedwellConfig::GetMachineName() const { return MachineFile.IsEmpty() ? std::wstring() : MachineFile.GetStemW(); }

std::vector<std::wstring> FeedwellConfig::ListMachineFiles() const {
  std::vector<std::wstring> names;
  const FilePath folder = MachineFile.GetParent();
  std::vector<FilePath> entries;
  // The tests run in this order so that only an existing folder is listed. A failed listing
  // returns the same empty result as a folder without machine files.
  if (folder.IsEmpty() || folder.GetKind() != FilePath::kDirectory || !folder.ListDirectory(entries, true)) {
    return names;
  }
  for (const FilePath& entry : entries) {
    // A folder called "old.ini" is passed over, and so is a file called "Mill.INI".
    if (entry.GetKind() == FilePath::kRegularFile && entry.GetExtension().ToUtf8() == ".ini") {
      names.push_back(entry.GetFileNameW());
    }
  }
  return names;
}

int FeedwellConfig::GetDefaultComPort(std::string& name) const {
  name = DefaultComPortName;
  return DefaultComPort;
}

void FeedwellConfig::SetDefaultComPort(int number, const std::string& name) {
  DefaultComPort = number;
  DefaultComPortName = name;
}
