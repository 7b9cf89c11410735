/*
 * Writes the settings into a temporary home, then runs the program there through a shell that
 * sends its output to a file. The constructor must set the environment before Start, because the
 * child inherits it.
 */
#include "testing/wx/ProgramOnPrivateDisplay.h"

#include <csignal>

ProgramOnPrivateDisplay::ProgramOnPrivateDisplay(const std::string& port, const std::string& setupLines,
                                                 const std::string& machineFile) {
  environment_.SetHome(home_.Native());
  environment_.Set("FEEDWELL_EXTRA_PORTS", port);
  // The port number is the run of digits at the end of the name: "/dev/pts/7" gives 7. setupLines
  // must end with a line break, or the next section's heading would join its last line.
  home_.WriteFile("data/Feedwell/Feedwell.ini",
                  "[Setup]\nDefaultComPort=" + port.substr(port.find_last_not_of("0123456789") + 1) +
                      "\nDefaultComPortName=" + port + "\n" + setupLines + "[MachineTool]\nController=Grbl\n" +
                      (machineFile.empty() ? "" : "MachineSettingsFile=Machine.ini\n"));
  if (!machineFile.empty()) home_.WriteFile("data/Feedwell/Machines/Machine.ini", machineFile);
}

ProgramOnPrivateDisplay::~ProgramOnPrivateDisplay() {
  if (!program_) return;
  // As a log-out ends it: it removes its objects and its lock.
  program_->Signal(SIGTERM);
  // Waits here, while the display and the home folder still exist; the members go after this body.
  program_->WaitForExit();
}

std::string ProgramOnPrivateDisplay::WriteFile(const std::string& relative, const std::string& content) const {
  return home_.WriteFile(relative, content).string();
}

bool ProgramOnPrivateDisplay::Start(const std::string& program, const std::vector<std::string>& arguments,
                                    std::string& error) {
  if (!display_.Start(error)) return false;
  // exec replaces the shell, so Pid and Signal reach the program itself. Words stand in single
  // quotes and must not contain one.
  std::string command = "exec '" + program + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  program_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/bin/sh", "-c", command + " > '" + OutputPath() + "' 2>&1"});
  return true;
}

bool ProgramOnPrivateDisplay::IsRunning() { return program_ && program_->IsRunning(); }

pid_t ProgramOnPrivateDisplay::Pid() const { return program_ ? program_->Pid() : -1; }

std::string ProgramOnPrivateDisplay::OutputPath() const { return home_.Native() + "/feedwell.out"; }
