#pragma once
// One job: a G-code program with its name and a random identifier. Jobs are shared (the job
// queue, the main window and a running operation may each hold one) and used on the GUI thread.

#include <string>

#include <boost/signals2/signal.hpp>
#include <boost/uuid/uuid.hpp>

using ToolpathId = boost::uuids::uuid;

// A random RFC 4122 version-4 identifier.
ToolpathId NewToolpathId();

class PendingToolpath {
 public:
  using ProgressSignal = boost::signals2::signal<void(int remaining, int total)>;

  // Empty text and name, a fresh identifier.
  PendingToolpath();

  void SetText(std::string text) { Text = std::move(text); }
  void SetName(std::string name) { Name = std::move(name); }
  // The program's bytes as received: no encoding or line-end conversion.
  const std::string& GetText() const { return Text; }
  // A file name, a path or the name a queue message gave.
  const std::string& GetName() const { return Name; }
  const ToolpathId& GetId() const { return Id; }

  void NotifyProgress(int remaining, int total) { ProgressChanged(remaining, total); }

  ProgressSignal ProgressChanged;

 private:
  std::string Text;
  std::string Name;
  ToolpathId Id;
};
