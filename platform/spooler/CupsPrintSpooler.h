#pragma once
// The print spooler of this system: CUPS, reached through libcups at the server that the CUPS
// client settings name (CUPS_SERVER, client.conf, else the local scheduler). Each queue holds a
// connection of its own, so queues may be used on different threads at once.

#include "platform/spooler/PrintSpooler.h"

namespace platform {

class CupsPrintSpooler : public IPrintSpooler {
 public:
  std::unique_ptr<IPrintQueue> OpenQueue(const std::string& name, std::string& error) override;
};

}  // namespace platform
