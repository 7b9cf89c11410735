#pragma once
// Feedwell's settings: its own, kept in "Feedwell.ini" in the per-user program folder, and those
// of the selected machine, kept in one INI file per machine in that folder's "Machines" folder.
// A plain record, copied whole into and out of the settings dialogs; GUI thread only.
//
// Files are UTF-8 INI. A missing file or key, or a value of the wrong form, reads as its default;
// a file that cannot be parsed is kept beside under a new name (so that saving the defaults never
// destroys it) and reads as missing, and so does anything at a file's path that is not a regular
// file of at most kMaxIniFileBytes, which is never opened. Files are replaced atomically (whatever
// is at the path, a FIFO too, is replaced, never written into); a missing folder is created.

#include <string>
#include <vector>

#include "foundation/geometry/geVector3.h"
#include "support/path/FilePath.h"

struct FeedwellConfig {
  // Defaults; SettingsFile in the program folder, no machine file.
  FeedwellConfig();

  // Reads "Feedwell.ini"; when it cannot be read every member keeps its value. Returns what the
  // user is to be told when a file at its path was not read (empty when it was, or there is none).
  std::string Load();
  // Writes "Feedwell.ini" afresh (keys the program does not write are not kept); a failure is
  // logged.
  void Save() const;
  // Reads the machine file; when it cannot be read every machine member keeps its value. A missing
  // key in a readable file reads as 0 or false. Returns what the user is to be told, as Load does.
  std::string LoadMachineSettings();
  // False, with the system's reason, when the file cannot be written (no right to write, no room).
  bool SaveMachineSettings(std::string& reason) const;
  // The machine file of that name (with extension) in the "Machines" folder; nothing is read. A
  // name that is not a bare file name (a path, "." or "..") changes nothing.
  void SetMachineFile(const std::wstring& name);
  // The names, with extension, of the ".ini" files (the extension in this letter case) in the
  // folder of the current machine file, in the order the file system gives.
  std::vector<std::wstring> ListMachineFiles() const;
  // The machine file's name without its extension; empty when there is no machine file.
  std::wstring GetMachineName() const;
  // The rate the controller jogs and moves at: JogFeedrate, or the controllers' default while no
  // machine file gives one (a rate of 0 would send every move with "F0").
  double EffectiveJogFeedrate() const;

  int GetDefaultComPort(std::string& name) const;
  void SetDefaultComPort(int number, const std::string& name);

  FilePath SettingsFile;
  FilePath MachineFile;
  // [MachineTool]
  std::wstring Controller = L"Grbl";
  // [Setup]: the last used port's number and name, UTF-8.
  int DefaultComPort = 0;
  std::string DefaultComPortName;
  bool CutImmediately = false;
  bool AlwaysHome = false;
  bool WebInterface = false;
  // The machine: "Dimensions.Z" > 0; not stored.
  bool HasZAxis = false;
  geVector3 Dimensions{0.0, 0.0, 0.0};
  bool HomingEnabled = false;
  geVector3 HomingPosition{0.0, 0.0, 0.0};
  // Units per second, for jogs and rapid moves.
  double JogFeedrate = 0.0;
  bool ZTouchPlateEnabled = false;
  double ZTouchPlateThickness = 0.0;
  bool FeedRateOverrideEnabled = false;
  bool SpindleSpeedOverrideEnabled = false;
};
