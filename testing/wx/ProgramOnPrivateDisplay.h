#pragma once
// The feedwell program as a user starts it, for the benchmarks that put its cost beside a peer's:
// on a private X server, in a home of its own whose settings connect it to the Grbl machine on a
// port (a fake's pseudo-terminal), with interprocess names of its own and its output (standard
// output and error) in a file. What this process sets in its environment (the home, the display,
// the port) holds for the programs it starts beside it, and goes with the object.

#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "testing/ChildProcess.h"
#include "testing/InterprocessIsolation.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"
#include "testing/wx/PrivateDisplay.h"

class ProgramOnPrivateDisplay {
 public:
  // setupLines: more lines of the settings' [Setup] section; machineFile: the text of the
  // machine file (none when empty).
  ProgramOnPrivateDisplay(const std::string& port, const std::string& setupLines = {},
                          const std::string& machineFile = {});
  ~ProgramOnPrivateDisplay();

  ProgramOnPrivateDisplay(const ProgramOnPrivateDisplay&) = delete;
  ProgramOnPrivateDisplay& operator=(const ProgramOnPrivateDisplay&) = delete;

  // A file below the program's home, such as a job; its path.
  std::string WriteFile(const std::string& relative, const std::string& content) const;
  // Starts the X server, then the program with its arguments; false with the reason when the
  // server cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, std::string& error);
  bool IsRunning();
  pid_t Pid() const;
  std::string OutputPath() const;

 private:
  TemporaryFolder home_;
  ScopedEnvironment environment_;
  InterprocessIsolation interprocess_;
  PrivateDisplay display_;
  std::unique_ptr<ChildProcess> program_;
};
