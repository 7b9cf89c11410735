#pragma once
// A log target that keeps every message it receives, for tests that check what was logged. Attach
// it with utLogger::GetInstance()->AddTarget; it detaches itself when destroyed.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/applog/utLogTarget.h"

class CollectingLogTarget : public utLogTarget {
 public:
  void OnLogMessage(std::shared_ptr<utLogMessage> message) override;

  std::vector<std::shared_ptr<utLogMessage>> Messages() const;
  std::vector<std::wstring> Texts() const;
  // The texts of the messages of one level.
  std::vector<std::wstring> Texts(std::int32_t level) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<utLogMessage>> messages_;
};
