#include "feedwell/core/http/ConnectionLimits.h"

#include <algorithm>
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
  const bool clientFull = use.Connections - use.Evicting >= settings_.MaxConnectionsPerClient;
  bool admitted = true;
  if (clientFull || Places() >= maxConnections_) {
    // A stalled body of the client's own frees one of its places and one in all alike.
    Member* room = nullptr;
    if (!clientFull && !idle_.empty()) {
      room = &idle_.front();
    } else if (const auto stalled = StalledBodies(nullptr, clientFull ? &client : nullptr, Clock::now());
               !stalled.empty()) {
      room = stalled.front();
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
  if (bytes > settings_.MaxBodyBytesPerClient || bytes > settings_.MaxBodyBytes) return false;
  ClientUse& use = clients_[member.client_];
  // What stalled bodies must free of the client's share, and of the whole budget. Neither sum ever
  // goes beyond its limit.
  const auto beyond = [](std::size_t sum, std::size_t limit) { return sum > limit ? sum - limit : 0; };
  const std::size_t clientNeeds = beyond(use.BodyBytes + bytes, settings_.MaxBodyBytesPerClient);
  const std::size_t needed = beyond(bodyBytes_ + bytes, settings_.MaxBodyBytes);
  if (clientNeeds > 0 || needed > 0) {
    const Clock::time_point now = Clock::now();
    std::vector<Member*> room;
    std::size_t freed = 0;
    const auto free = [&](const std::vector<Member*>& stalled, std::size_t enough) {
      for (auto candidate = stalled.begin(); freed < enough && candidate != stalled.end(); ++candidate) {
        if (std::find(room.begin(), room.end(), *candidate) != room.end()) continue;
        room.push_back(*candidate);
        freed += (*candidate)->bodyBytes_;
      }
      return freed >= enough;
    };
    // The client's own stalled bodies, as many as its share needs, and for the budget as many as
    // it needs; then those of the clients that hold the most, but only for a client that holds
    // nothing else: clients with bodies under way would take that room from each other in turn.
    const std::vector<Member*> own = StalledBodies(&member, &member.client_, now);
    if (!free(own, clientNeeds)) return false;
    if (!free(own, needed)) {
      if (freed != use.BodyBytes) return false;
      std::vector<Member*> stalled = StalledBodies(&member, nullptr, now);
      std::stable_sort(stalled.begin(), stalled.end(), [this](const Member* a, const Member* b) {
        return clients_.at(a->client_).BodyBytes > clients_.at(b->client_).BodyBytes;
      });
      if (!free(stalled, needed)) return false;
    }
    for (Member* victim : room) Evict(*victim, evicted);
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
  if (use != clients_.end()) {
    if (member.evicted_) --use->second.Evicting;
    if (--use->second.Connections == 0) clients_.erase(use);
  }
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

std::vector<ConnectionLimits::Member*> ConnectionLimits::StalledBodies(const Member* member,
                                                                       const boost::asio::ip::address* ownClient,
                                                                       Clock::time_point now) const {
  // Sorted by the arrival times as they were read once: a body's bytes may arrive meanwhile, on its
  // own thread, and a key that changed during the sort would break its order.
  std::vector<std::pair<Clock::rep, Member*>> arrivals;
  for (Member* candidate : members_) {
    if (candidate == member || !Stalled(*candidate, now)) continue;
    if (ownClient != nullptr && candidate->client_ != *ownClient) continue;
    arrivals.emplace_back(candidate->lastArrival_.load(std::memory_order_relaxed), candidate);
  }
  std::sort(arrivals.begin(), arrivals.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Member*> stalled;
  stalled.reserve(arrivals.size());
  for (const auto& arrival : arrivals) stalled.push_back(arrival.second);
  return stalled;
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
  ++clients_[member.client_].Evicting;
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
