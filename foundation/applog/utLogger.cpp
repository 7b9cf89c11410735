#include "foundation/applog/utLogger.h"

#include <exception>
#include <utility>

#include "foundation/applog/utLoggerDetail.h"
#include "foundation/logging/utLogging.h"

namespace {

const std::string kCategory = "Logger";

// Reached through a function, so that a static initialiser elsewhere that logs finds it made.
const cb::SignalID& MessageSignalId() {
  static const cb::SignalID id;
  return id;
}

// The back end's level numbers: 1 debug, 2 info, 3 warn, 4 err.
std::int32_t BackEndLevel(std::int32_t level) {
  switch (level) {
    case utLogMessage::kInfo: return 2;
    case utLogMessage::kWarning: return 3;
    case utLogMessage::kError: return 4;
    default: return 1;
  }
}

void ReportTargetFailure(const std::string& what) {
  const std::string text = "A log target failed" + (what.empty() ? std::string() : ": " + what);
  utLogTextToCategory(kCategory, BackEndLevel(utLogMessage::kError), text.c_str());
}

template <typename MakeMessage>
void LogMade(MakeMessage makeMessage) {
  try {
    utLogger::GetInstance()->Log(makeMessage());
  } catch (...) {
    // Out of memory while making the message: a log call never throws.
  }
}

}  // namespace

const cb::SignalID& utLogger::MessageSignal = MessageSignalId();

std::shared_ptr<utLogger> utLogger::GetInstance() {
  static const auto* const instance = new std::shared_ptr<utLogger>(new utLogger);
  return *instance;
}

utLogger::utLogger() : impl_(std::make_unique<utLoggerDetail::utLoggerImpl>()) {}

utLogger::~utLogger() = default;

void utLogger::Log(std::shared_ptr<utLogMessage> message) {
  if (!message || !message->IsValid()) return;
  try {
    utLogToCategory(kCategory, BackEndLevel(message->GetLevel()), message->GetText().c_str());
    impl_->Emit(MessageSignalId(), std::move(message));
  } catch (...) {
  }
}

void utLogger::AddTarget(utLogTarget* target) {
  if (!target) return;
  RemoveTarget(target);
  const auto gate = std::make_shared<utLoggerDetail::DeliveryGate>();
  target->impl_->gate = gate;
  impl_->Connect<std::shared_ptr<utLogMessage>>(
      MessageSignalId(), target->impl_.get(),
      [target, gate](std::shared_ptr<utLogMessage> message) {
        gate->Pass([&] {
          // Caught here, so that one failing target costs the others nothing, also when the
          // message reaches it queued on its own thread.
          try {
            target->OnLogMessage(std::move(message));
          } catch (const std::exception& error) {
            ReportTargetFailure(error.what());
          } catch (...) {
            ReportTargetFailure("");
          }
        });
      },
      cb::detail::ConnectionMode::Auto);
}

void utLogger::RemoveTarget(utLogTarget* target) {
  if (!target) return;
  // Closed first: an emission that took the connection before it goes still finds the gate.
  target->impl_->CloseGate();
  impl_->DisconnectReceiver(target->impl_.get());
}

void utLogger::LogText(const std::string& text, std::int32_t level) {
  LogMade([&] { return std::make_shared<utLogMessage>(text, level); });
}

void utLogger::LogText(const std::wstring& text, std::int32_t level) {
  LogMade([&] { return std::make_shared<utLogMessage>(text, level); });
}

void utLogger::LogText(const wchar_t* text, std::int32_t level) {
  LogMade([&] { return std::make_shared<utLogMessage>(std::wstring(text ? text : L""), level); });
}

void utLogger::LogText(const utLogTextSource& source, std::int32_t level) {
  LogMade([&] {
    return std::make_shared<utLogMessage>(source.produce ? source.produce() : std::wstring(),
                                          level);
  });
}

void utLogger::LogTextA(const char* text, std::int32_t level) {
  LogMade([&] { return std::make_shared<utLogMessage>(std::string(text ? text : ""), level); });
}
