#include "feedwell/core/ipc/MessageQueue.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/permissions.hpp>

#include "feedwell/core/ipc/InterprocessFailure.h"
#include "feedwell/core/ipc/InterprocessNames.h"

namespace ipc = boost::interprocess;

namespace {

constexpr unsigned int kPriority = 0;

ipc::permissions OwnerOnly() {
  ipc::permissions permissions;
  permissions.set_permissions(0600);
  return permissions;
}

}  // namespace

bool CreateMessageQueue() {
  try {
    ipc::message_queue queue(ipc::create_only, MessageQueueName().c_str(), kQueueMaxMessages,
                             kQueueMessageSize, OwnerOnly());
    return true;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("CreateMessageQueue", error.what());
    return false;
  }
}

bool SendQueueMessage(const std::string& text) {
  if (text.empty()) return true;
  try {
    ipc::message_queue queue(ipc::open_only, MessageQueueName().c_str());
    queue.send(text.data(), text.size(), kPriority);
    return true;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("SendQueueMessage", error.what());
    return false;
  }
}

QueueSendResult SendQueueMessage(const std::string& text, std::chrono::milliseconds maxWait) {
  if (text.empty()) return QueueSendResult::Sent;
  try {
    ipc::message_queue queue(ipc::open_only, MessageQueueName().c_str());
    const auto deadline = boost::posix_time::microsec_clock::universal_time() +
                          boost::posix_time::milliseconds(maxWait.count());
    return queue.timed_send(text.data(), text.size(), kPriority, deadline) ? QueueSendResult::Sent
                                                                           : QueueSendResult::Full;
  } catch (const ipc::interprocess_exception& error) {
    ReportInterprocessFailure("SendQueueMessage", error.what());
    return error.get_error_code() == ipc::size_error ? QueueSendResult::TooLarge : QueueSendResult::Failed;
  }
}

bool ReceiveQueueMessage(std::string& out) {
  out.clear();
  try {
    ipc::message_queue queue(ipc::open_only, MessageQueueName().c_str());
    if (queue.get_num_msg() == 0) return false;
    out.resize(kQueueMessageSize);
    ipc::message_queue::size_type received = 0;
    unsigned int priority = 0;
    if (!queue.try_receive(&out[0], out.size(), received, priority)) {
      out.clear();
      return false;
    }
    out.resize(received);
    return true;
  } catch (const ipc::interprocess_exception& error) {
    out.clear();
    ReportInterprocessFailure("ReceiveQueueMessage", error.what());
    return false;
  }
}
