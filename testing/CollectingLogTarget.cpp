/*
 * Keeps messages in order of arrival behind a mutex, so they may come from other threads while a
 * test reads. Readers work on a copy of the list.
 */
#include "testing/CollectingLogTarget.h"

#include <utility>

void CollectingLogTarget::OnLogMessage(std::shared_ptr<utLogMessage> message) {
  const std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(std::move(message));
}

std::vector<std::shared_ptr<utLogMessage>> CollectingLogTarget::Messages() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<std::wstring> CollectingLogTarget::Texts() const {
  std::vector<std::wstring> texts;
  // The lock is held only while Messages() copies, not while the texts are fetched.
  for (const auto& message : Messages()) texts.push_back(message->GetText());
  return texts;
}

std::vector<std::wstring> CollectingLogTarget::Texts(std::int32_t level) const {
  std::vector<std::wstring> texts;
  for (const auto& message : Messages()) {
    if (message->GetLevel() == level) texts.push_back(message->GetText());
  }
  return texts;
}
