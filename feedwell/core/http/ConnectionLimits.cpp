#include "feedwell/core/http/ConnectionLimits.h"

#include <algorithm>
#include <utility>

namespace WebServerBase {
namespace {

// Connections that made room but have not ended yet still hold their descriptors: beyond this
// many, accepting waits for them (a thread of the pool may be held up by a handler).
constexpr std::size_t kMostEvicting = 64;

// A body that keeps coming has a pace to judge it by once it has been under way this long: before
// then it has had no time to show one, and gives way to nobody (so neither does a new upload while
// its first bytes are on their way, nor can every new body take the room of the one before).
constexpr auto kPaceShownAfter = std::chrono::seconds(1);

// Clients that took room from bodies that kept coming, remembered for TakeFromComingBodiesEvery:
// beyond this many the earliest is forgotten.
constexpr std::size_t kMostRememberedTakers = 1024;

// The table of ConnectionLimits.h, row by row: what each row makes room for, whose bodies of which
// kind give way, and when the row may be used.
enum class RoomFor { ShareThenBudget, Budget };
enum class Whose { Own, Others };
enum class Bodies { Stalled, KeepComing };
enum class OnlyWhen { Always, HoldingNoOther, HoldingNoOtherNorTakenLately };
struct RoomRow {
  RoomFor For;
  Whose From;
  Bodies Which;
  OnlyWhen When;
};
constexpr RoomRow kRoomRows[] = {
    {RoomFor::ShareThenBudget, Whose::Own, Bodies::Stalled, OnlyWhen::Always},
    {RoomFor::Budget, Whose::Others, Bodies::Stalled, OnlyWhen::HoldingNoOther},
    {RoomFor::Budget, Whose::Others, Bodies::KeepComing, OnlyWhen::HoldingNoOtherNorTakenLately},
};

}  // namespace

void ConnectionLimits::Member::BodyArrived(std::size_t bytes) { pace_.Arrived(bytes, Clock::now()); }

ConnectionLimits::ConnectionLimits(const ServerSettings& settings, std::size_t maxConnections,
                                   std::function<void()> acceptAgain)
    : settings_(settings), maxConnections_(maxConnections), acceptAgain_(std::move(acceptAgain)) {}

bool ConnectionLimits::Admit(const std::shared_ptr<Member>& member, const boost::asio::ip::address& client,
                             Evicted& evicted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  ClientUse& use = clients_[client];
  const bool clientFull = use.Connections - use.Evicting >= settings_.MaxConnectionsPerClient;
  bool admitted = true;
  if (clientFull || Places() >= maxConnections_) {
    // A stalled body of the client's own frees one of its places and one in all alike.
    Member* room = nullptr;
    GaveWay why;
    if (!clientFull && !idle_.empty()) {
      room = &idle_.front();
    } else if (const auto stalled = StalledBodies(nullptr, clientFull ? &client : nullptr, Clock::now());
               !stalled.empty()) {
      room = stalled.front();
      why.Why = GaveWay::Kind::Stalled;
    }
    if (room != nullptr) Evict(*room, why, evicted);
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

bool ConnectionLimits::TakeBody(Member& member, std::size_t bytes, Evicted& evicted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (member.evicted_) return false;
  if (bytes > settings_.MaxBodyBytesPerClient || bytes > settings_.MaxBodyBytes) return false;
  ClientUse& use = clients_[member.client_];
  // What must be freed of the client's share, and of the whole budget. Neither sum ever goes beyond
  // its limit.
  const auto beyond = [](std::size_t sum, std::size_t limit) { return sum > limit ? sum - limit : 0; };
  const std::size_t shareNeeds = beyond(use.BodyBytes + bytes, settings_.MaxBodyBytesPerClient);
  const std::size_t budgetNeeds = beyond(bodyBytes_ + bytes, settings_.MaxBodyBytes);
  const Clock::time_point now = Clock::now();
  if (shareNeeds > 0 || budgetNeeds > 0) {
    Room room;
    if (!MakeRoom(member, shareNeeds, budgetNeeds, now, room)) return false;
    for (const auto& [victim, why] : room) Evict(*victim, why, evicted);
  }
  bodyBytes_ += bytes;
  use.BodyBytes += bytes;
  member.bodyBytes_ = bytes;
  member.receiving_ = true;
  member.pace_.Start(now);
  return true;
}

bool ConnectionLimits::MakeRoom(const Member& member, std::size_t shareNeeds, std::size_t budgetNeeds,
                                Clock::time_point now, Room& room) {
  const std::size_t holds = clients_.at(member.client_).BodyBytes;
  std::size_t ownFreed = 0;
  std::size_t freed = 0;
  const auto fits = [&] { return ownFreed >= shareNeeds && freed >= budgetNeeds; };
  bool tookFromComing = false;
  for (const RoomRow& row : kRoomRows) {
    if (fits()) break;
    // Only the client's own bodies free its share.
    if (row.For == RoomFor::Budget && ownFreed < shareNeeds) return false;
    switch (row.When) {
      case OnlyWhen::Always: break;
      case OnlyWhen::HoldingNoOther:
        if (ownFreed != holds) return false;
        break;
      case OnlyWhen::HoldingNoOtherNorTakenLately:
        if (ownFreed != holds || TookFromComingLately(member.client_, now)) return false;
        break;
    }
    const auto giveWay = [&](Member* body, GaveWay why) {
      room.emplace_back(body, why);
      freed += body->bodyBytes_;
      if (body->client_ == member.client_) ownFreed += body->bodyBytes_;
    };
    switch (row.Which) {
      case Bodies::Stalled:
        for (Member* body : StalledBodies(&member, row.From == Whose::Own ? &member.client_ : nullptr, now)) {
          if (fits()) break;
          if (row.From == Whose::Others && body->client_ == member.client_) continue;
          giveWay(body, GaveWay{GaveWay::Kind::Stalled, 0});
        }
        break;
      case Bodies::KeepComing:
        for (const auto& [body, secondsToEnd] : ComingBodies(member, now)) {
          if (fits()) break;
          giveWay(body, GaveWay{GaveWay::Kind::FurthestFromItsEnd, secondsToEnd});
          tookFromComing = true;
        }
        break;
    }
  }
  if (!fits()) return false;
  if (tookFromComing) {
    tookFromComing_.emplace_back(now, member.client_);
    if (tookFromComing_.size() > kMostRememberedTakers) tookFromComing_.pop_front();
  }
  return true;
}

bool ConnectionLimits::TookFromComingLately(const boost::asio::ip::address& client, Clock::time_point now) {
  while (!tookFromComing_.empty() && now - tookFromComing_.front().first >= settings_.TakeFromComingBodiesEvery) {
    tookFromComing_.pop_front();
  }
  return std::any_of(tookFromComing_.begin(), tookFromComing_.end(),
                     [&](const auto& taken) { return taken.second == client; });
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
    arrivals.emplace_back(candidate->pace_.LastArrival().time_since_epoch().count(), candidate);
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
  return now - member.pace_.LastArrival() >= settings_.StalledBody;
}

std::vector<std::pair<ConnectionLimits::Member*, double>> ConnectionLimits::ComingBodies(const Member& member,
                                                                                         Clock::time_point now) const {
  // Sorted by what was read once, as StalledBodies is: ties go to the one silent longest.
  struct Coming {
    Member* Body;
    double SecondsToEnd;
    Clock::time_point Last;
  };
  std::vector<Coming> coming;
  for (Member* candidate : members_) {
    if (candidate->client_ == member.client_ || !candidate->receiving_ || candidate->evicted_ ||
        Stalled(*candidate, now) || now - candidate->pace_.Head() < kPaceShownAfter) {
      continue;
    }
    const std::size_t arrived = std::min(candidate->pace_.Total(), candidate->bodyBytes_);
    coming.push_back({candidate,
                      candidate->pace_.SecondsToEnd(candidate->bodyBytes_ - arrived, now, settings_.BodyPaceWindow),
                      candidate->pace_.LastArrival()});
  }
  std::sort(coming.begin(), coming.end(), [](const Coming& a, const Coming& b) {
    return a.SecondsToEnd != b.SecondsToEnd ? a.SecondsToEnd > b.SecondsToEnd : a.Last < b.Last;
  });
  std::vector<std::pair<Member*, double>> bodies;
  bodies.reserve(coming.size());
  for (const Coming& body : coming) bodies.emplace_back(body.Body, body.SecondsToEnd);
  return bodies;
}

void ConnectionLimits::Evict(Member& member, GaveWay why, Evicted& evicted) {
  NoLongerIdle(member);
  Release(member);
  member.evicted_ = true;
  ++evicting_;
  ++clients_[member.client_].Evicting;
  // One already ending closes on its own.
  if (auto held = member.self_.lock()) evicted.push_back({std::move(held), why});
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
