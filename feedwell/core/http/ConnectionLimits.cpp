#include "feedwell/core/http/ConnectionLimits.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace WebServerBase {
namespace {

// Connections that made room but have not ended yet still hold their descriptors: beyond this
// many, accepting waits for them (a thread of the pool may be held up by a handler).
constexpr std::size_t kMostEvicting = 64;

}  // namespace

void ConnectionLimits::Member::BodyArrived() {
  lastArrival_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

ConnectionLimits::ConnectionLimits(const ServerSettings& settings, std::size_t maxConnections,
                                   std::function<void()> acceptAgain)
    : settings_(settings), maxConnections_(maxConnections), acceptAgain_(std::move(acceptAgain)) {}

bool ConnectionLimits::Admit(const std::shared_ptr<Member>& member, const boost::asio::ip::address& client,
                             Members& evicted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  ClientUse& use = clients_[client];
  bool admitted = use.Connections < settings_.MaxConnectionsPerClient;
  if (admitted && Places() >= maxConnections_) {
    Member* room = nullptr;
    if (!idle_.empty()) {
      room = &idle_.front();
    } else if (use.Connections == 0) {
      const Clock::time_point now = Clock::now();
      for (Member* candidate : members_) {
        if (!Stalled(*candidate, now)) continue;
        if (room == nullptr || candidate->lastArrival_.load(std::memory_order_relaxed) <
                                   room->lastArrival_.load(std::memory_order_relaxed)) {
          room = candidate;
        }
      }
    }
    if (room != nullptr) Evict(*room, evicted);
    admitted = room != nullptr;
  }
  if (!admitted) {
    if (use.Connections == 0 && use.BodyBytes == 0) clients_.erase(client);
    return false;
  }
  ++use.Connections;
  member->self_ = member;
  member->client_ = client;
  idle_.push_back(*member);
  members_.insert(member.get());
  return true;
}

bool ConnectionLimits::BeginRequest(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  NoLongerIdle(member);
  return !member.evicted_;
}

void ConnectionLimits::Idle(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!member.evicted_ && !member.idle_.is_linked()) idle_.push_back(member);
}

bool ConnectionLimits::TakeBody(Member& member, std::size_t bytes, Members& evicted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (member.evicted_) return false;
  ClientUse& use = clients_[member.client_];
  // Neither sum ever goes beyond its limit, so neither difference wraps around.
  if (bytes > settings_.MaxBodyBytesPerClient - use.BodyBytes) return false;
  if (bytes > settings_.MaxBodyBytes - bodyBytes_) {
    if (use.BodyBytes != 0) return false;
    // Stalled bodies, those of the client holding the most first, and of each client the one
    // stalled longest first, until enough is free.
    const Clock::time_point now = Clock::now();
    std::vector<std::tuple<std::size_t, Clock::rep, Member*>> stalled;
    for (Member* candidate : members_) {
      if (candidate == &member || !Stalled(*candidate, now)) continue;
      stalled.emplace_back(clients_[candidate->client_].BodyBytes,
                           -candidate->lastArrival_.load(std::memory_order_relaxed), candidate);
    }
    std::sort(stalled.begin(), stalled.end(), std::greater<>());
    const std::size_t needed = bytes - (settings_.MaxBodyBytes - bodyBytes_);
    std::size_t freed = 0;
    std::size_t victims = 0;
    while (freed < needed && victims < stalled.size()) freed += std::get<2>(stalled[victims++])->bodyBytes_;
    if (freed < needed) return false;
    for (std::size_t i = 0; i < victims; ++i) Evict(*std::get<2>(stalled[i]), evicted);
  }
  bodyBytes_ += bytes;
  use.BodyBytes += bytes;
  member.bodyBytes_ = bytes;
  member.receiving_ = true;
  member.BodyArrived();
  return true;
}

bool ConnectionLimits::BodyComplete(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  member.receiving_ = false;
  return !member.evicted_;
}

void ConnectionLimits::GiveBackBody(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  Release(member);
}

void ConnectionLimits::Leave(Member& member) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (members_.erase(&member) == 0) return;  // never admitted
  NoLongerIdle(member);
  Release(member);
  const auto use = clients_.find(member.client_);
  if (use != clients_.end() && --use->second.Connections == 0) clients_.erase(use);
  if (member.evicted_ && --evicting_ < kMostEvicting && acceptWaits_) {
    acceptWaits_ = false;
    acceptAgain_();
  }
  ended_.notify_all();
}

bool ConnectionLimits::ReadyToAccept() {
  std::lock_guard<std::mutex> lock(mutex_);
  acceptWaits_ = evicting_ >= kMostEvicting;
  return !acceptWaits_;
}

bool ConnectionLimits::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(acceptWaits_, false);
}

ConnectionLimits::Members ConnectionLimits::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  acceptWaits_ = false;
  Members open;
  for (Member* member : members_) {
    if (auto held = member->self_.lock()) open.push_back(std::move(held));
  }
  return open;
}

void ConnectionLimits::WaitUntilEmpty(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait_for(lock, limit, [this] { return members_.empty(); });
}

bool ConnectionLimits::Stalled(const Member& member, Clock::time_point now) const {
  if (!member.receiving_ || member.evicted_) return false;
  const Clock::time_point last{Clock::duration(member.lastArrival_.load(std::memory_order_relaxed))};
  return now - last >= settings_.StalledBody;
}

void ConnectionLimits::Evict(Member& member, Members& evicted) {
  NoLongerIdle(member);
  Release(member);
  member.evicted_ = true;
  ++evicting_;
  // One already ending closes on its own.
  if (auto held = member.self_.lock()) evicted.push_back(std::move(held));
}

void ConnectionLimits::NoLongerIdle(Member& member) {
  if (member.idle_.is_linked()) idle_.erase(idle_.iterator_to(member));
}

void ConnectionLimits::Release(Member& member) {
  if (member.bodyBytes_ == 0) return;
  bodyBytes_ -= member.bodyBytes_;
  clients_[member.client_].BodyBytes -= std::exchange(member.bodyBytes_, 0);
  member.receiving_ = false;
}

}  // namespace WebServerBase
