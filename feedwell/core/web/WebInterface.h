#pragma once
// Feedwell's HTTP API: an HTTP server on its own threads with the job upload, command, status,
// info and static-file routes. It starts serving in its constructor and stops, waiting for all of
// its threads, in its destructor. The core takes the jobs and judges the commands that it was sent
// at each tick (NetworkInbox), and hands it what they are judged by.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "feedwell/controllers/ToolpathCheck.h"
#include "feedwell/core/ipc/RemoteCommand.h"
#include "feedwell/core/web/NetworkInbox.h"

struct WebInterfaceSettings {
  std::string Address = "0.0.0.0";
  unsigned short Port = 8080;
  // Empty: the "web" folder beside the executable's folder ("../web" from the executable).
  std::filesystem::path WebFolder;
  std::chrono::milliseconds TimeoutRequest = std::chrono::seconds(5);
  std::chrono::milliseconds TimeoutAnswer = std::chrono::seconds(300);
};

class WebInterface {
 public:
  // Throws std::runtime_error when the listening socket cannot be opened, configured, bound or set
  // listening (the port is taken, for example); nothing is left running then.
  explicit WebInterface(const WebInterfaceSettings& settings = WebInterfaceSettings());
  ~WebInterface();

  WebInterface(const WebInterface&) = delete;
  WebInterface& operator=(const WebInterface&) = delete;

  unsigned short Port() const;

  // The rules of the current controller's firmware, which uploads are checked by besides those of
  // every machine; from any thread. An empty check leaves those of every machine alone.
  void SetToolpathCheck(ToolpathCheck check);
  // The machine as the core sees it, by which uploads are answered; from any thread. Until it is
  // first given, no machine is connected.
  void SetMachineView(const MachineView& view);

  // For the core, at its tick, on the thread that deletes the interface: the jobs uploaded since
  // the last, in the order they came; and the commands that wait, judged in the order they came
  // (NetworkInbox::JudgeCommands), each answered once its verdict is told.
  std::vector<NetworkInbox::Job> TakeJobs();
  void JudgeCommands(const NetworkInbox::Judge& judge);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
