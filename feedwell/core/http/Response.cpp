/*
 * Buffers an answer's text in memory beside the step or wait that follows it; the Take functions
 * hand each over and leave its slot empty, and Clear resets everything between answers.
 */
#include "feedwell/core/http/Response.h"

#include <locale>
#include <utility>

namespace WebServerBase {

void Response::Completion::Answer(NextPart write) const {
  // The atomic exchange lets one caller through, even when threads race.
  if (shared_ && !shared_->Answered.exchange(true)) shared_->Deliver(std::move(write));
}

Response::Response() : std::ostream(nullptr) {
  // The base is built before buffer_ exists, so it starts with none; setting it here also clears
  // the resulting badbit.
  rdbuf(&buffer_);
  // Lengths and numbers in an answer never take the desktop's digit grouping or decimal comma.
  imbue(std::locale::classic());
}

void Response::Flush(NextPart next) { next_ = std::move(next); }

Response::Completion Response::Await(std::chrono::milliseconds bound, std::function<void()> atBound) {
  awaited_ = Awaited{bound, std::move(atBound)};
  Completion completion;
  completion.shared_ = std::make_shared<Completion::Shared>();
  // A copy, so a later Clear cannot redirect this completion to another answer.
  completion.shared_->Deliver = delivery_;
  return completion;
}

std::string Response::TakeUnsent() {
  std::string data = buffer_.str();
  buffer_.str(std::string());
  return data;
}

Response::NextPart Response::TakeNextPart() { return std::exchange(next_, NextPart()); }

// A moved-from optional would still hold a value, hence the exchange.
std::optional<Response::Awaited> Response::TakeAwaited() { return std::exchange(awaited_, std::nullopt); }

void Response::Clear(Delivery delivery) {
  buffer_.str(std::string());
  next_ = NextPart();
  awaited_.reset();
  delivery_ = std::move(delivery);
  // Resets the stream's error state; a leftover failbit would silently drop the next answer's
  // text.
  clear();
}

}  // namespace WebServerBase
