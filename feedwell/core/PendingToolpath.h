#pragma once
// One job: a G-code program with its name and a random identifier. Jobs are shared (the job
// queue, the main window and a running operation may each hold one) and used on the GUI thread.
// The program is the job's own copy of its text (JobFile), which every reader of it reads.

#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>
#include <boost/uuid/uuid.hpp>

#include "feedwell/controllers/JobFile.h"

using ToolpathId = boost::uuids::uuid;

// A random RFC 4122 version-4 identifier.
ToolpathId NewToolpathId();

class PendingToolpath {
 public:
  using ProgressSignal = boost::signals2::signal<void(int remaining, int total)>;

  // No text, an empty name, a fresh identifier.
  PendingToolpath();

  void SetText(std::shared_ptr<const JobFile> text) { Text = std::move(text); }
  void SetName(std::string name) { Name = std::move(name); }
  // Sent over the network (the HTTP API): it runs only what the network may send.
  void SetFromNetwork(bool fromNetwork) { FromNetwork = fromNetwork; }
  bool IsFromNetwork() const { return FromNetwork; }
  // The program's bytes as received, no encoding or line-end conversion, with their survey; null
  // until set.
  const std::shared_ptr<const JobFile>& GetText() const { return Text; }
  // A file name, a path or the name a queue message gave.
  const std::string& GetName() const { return Name; }
  const ToolpathId& GetId() const { return Id; }

  void NotifyProgress(int remaining, int total) { ProgressChanged(remaining, total); }

  ProgressSignal ProgressChanged;

 private:
  std::shared_ptr<const JobFile> Text;
  std::string Name;
  ToolpathId Id;
  bool FromNetwork = false;
};
