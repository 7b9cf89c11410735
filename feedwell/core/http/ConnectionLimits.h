#pragma once
// What the server's connections hold, weighed against one another: their places (in all, and for
// each client address) and the budget of the bodies being received (in all, and each client
// address's share of it). A client that sends nothing useful, or sends so slowly that it would
// hold the room for long, cannot keep what others need.
//
// Places: when every place is taken, the connection idle longest, with no request under way
// (waiting for its next one, or only for its client to close after an error answer), makes room
// for a new one, else the body stalled longest; a connection beyond its client's own places takes
// the place of the client's body stalled longest.
//
// The budget: a body of which nothing has arrived for a while has stalled; one that keeps coming
// is as far from its end as the rest of it takes at the pace of its last few seconds (BodyPace),
// once it has been under way for a second (before then it has no pace, and gives way to nobody).
// When a new body does not fit the budget or its client's share, room is made for it by this
// table, row by row: each row gives way bodies in its order until the new one fits; a row whose
// condition does not hold ends the search, and with nothing given way the new body is refused.
//
//   | room for                 | bodies that give way                  | in the order           | only when            |
//   |--------------------------|---------------------------------------|------------------------|----------------------|
//   | the client's share, then | the client's own stalled ones         | stalled longest first  | always               |
//   |   the budget             |                                       |                        |                      |
//   | the budget               | other clients' stalled ones           | stalled longest first  | the client then holds|
//   |                          |                                       |                        |   no other body      |
//   | the budget               | other clients' ones that keep coming  | furthest from its end  | as above, and the    |
//   |                          |                                       |   first                | client took no such  |
//   |                          |                                       |                        |   room lately        |
//
// A stalled body sends nothing, so it keeps no program from sending: it gives way to any client,
// its own included (every program on the computer shares 127.0.0.1). A body that keeps coming at a
// pace that would hold the room longest gives way to a client that holds no other body, so that a
// few slow clients cannot shut the others out for as long as their bodies take; but only once in a
// while for each client (TakeFromComingBodiesEvery), so that clients whose bodies gave way cannot
// take the room from each other in turn, each fresh body giving way to the next. A client's own
// bodies that keep coming keep its share, and a client with a body under way takes no other's.
// A connection that made room ends through GiveWay on its own thread. One lock guards it all;
// the connections take it once a request (twice with a body), never per byte.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/intrusive/list.hpp>

#include "feedwell/core/http/BodyPace.h"
#include "feedwell/core/http/Server.h"

namespace WebServerBase {

class ConnectionLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // Why a connection made room, and for a body that kept coming, the seconds the rest of it would
  // have taken at its pace.
  struct GaveWay {
    enum class Kind { Idle, Stalled, FurthestFromItsEnd };
    Kind Why = Kind::Idle;
    double SecondsToEnd = 0;
  };

  // A connection as the limits count it; the server's connections derive from it. Its state here
  // is the limits' own, under their lock.
  class Member {
   public:
    virtual ~Member() = default;
    // Ends the connection at its next step; from any thread.
    virtual void Close() = 0;
    // The same for a connection that made room for another: a body under way is told why as it
    // ends.
    virtual void GiveWay(GaveWay why) = 0;
    // Bytes of its body arrived just now (from the connection's own thread).
    void BodyArrived(std::size_t bytes);

   private:
    friend class ConnectionLimits;
    std::weak_ptr<Member> self_;
    boost::asio::ip::address client_;
    boost::intrusive::list_member_hook<> idle_;  // linked while it has no request under way
    std::size_t bodyBytes_ = 0;  // its body's share of the budget: its whole length
    bool receiving_ = false;  // while its body arrives
    bool evicted_ = false;  // it gave up its place, and is being closed
    BodyPace pace_;
  };
  using Members = std::vector<std::shared_ptr<Member>>;
  struct GivingWay {
    std::shared_ptr<Member> Connection;
    GaveWay Why;
  };
  using Evicted = std::vector<GivingWay>;

  // maxConnections: the places in all (the settings' limit, or less). acceptAgain is called, from
  // any thread and under the lock, when accepting may go on after ReadyToAccept said no.
  ConnectionLimits(const ServerSettings& settings, std::size_t maxConnections, std::function<void()> acceptAgain);

  // In every call that takes one, evicted gets the connections that must make room: GiveWay them
  // once the call has returned (dropping one may end it, which takes the lock).

  // A new connection from the client takes a place, waiting for its first request. False when it
  // may have none (beyond its client's limit, no room to be made, or stopping): it is to be
  // closed unanswered.
  bool Admit(const std::shared_ptr<Member>& member, const boost::asio::ip::address& client, Evicted& evicted);
  // The connection has its next request's head: false when it lost its place meanwhile.
  bool BeginRequest(Member& member);
  // The connection has no request under way: it waits for its next one, or only for its client to
  // close after an error answer.
  void Idle(Member& member);
  // Takes the body's share of the budget (its whole length), after other bodies made room by the
  // table when they must. False, with nothing taken, when it does not fit.
  bool TakeBody(Member& member, std::size_t bytes, Evicted& evicted);
  // The whole body has arrived: false when its share went to another body meanwhile.
  bool BodyComplete(Member& member);
  void GiveBackBody(Member& member);
  // The connection has ended (its destructor).
  void Leave(Member& member);

  // False while so many connections that made room have still to end that another would take
  // the server beyond its descriptors; accepting then waits for acceptAgain, or for Resume.
  bool ReadyToAccept();
  // Ends the wait for acceptAgain: true when accepting waited.
  bool Resume();

  // Admits no more; the open connections, to be closed.
  Members Stop();
  // Waits, at most the limit, until every connection has ended.
  void WaitUntilEmpty(std::chrono::milliseconds limit);

 private:
  struct ClientUse {
    // Its connections, those that made room and have not ended yet included.
    std::size_t Connections = 0;
    std::size_t Evicting = 0;
    std::size_t BodyBytes = 0;
  };
  // The bodies that give way to a new one, with why.
  using Room = std::vector<std::pair<Member*, GaveWay>>;

  std::size_t Places() const { return members_.size() - evicting_; }
  bool Stalled(const Member& member, Clock::time_point now) const;
  // The stalled bodies but that of member, of its client alone when ownClient is set, the one
  // stalled longest first.
  std::vector<Member*> StalledBodies(const Member* member, const boost::asio::ip::address* ownClient,
                                     Clock::time_point now) const;
  // The bodies of other clients than member's that keep coming, the one furthest from its end
  // first, each with the seconds its rest takes.
  std::vector<std::pair<Member*, double>> ComingBodies(const Member& member, Clock::time_point now) const;
  // The table's rows for a new body of member's: room gets what gives way; false when it cannot fit.
  bool MakeRoom(const Member& member, std::size_t shareNeeds, std::size_t budgetNeeds, Clock::time_point now,
                Room& room);
  // Whether the client took room from a body that kept coming within TakeFromComingBodiesEvery.
  bool TookFromComingLately(const boost::asio::ip::address& client, Clock::time_point now);
  void Evict(Member& member, GaveWay why, Evicted& evicted);
  void NoLongerIdle(Member& member);
  void Release(Member& member);

  const ServerSettings settings_;
  const std::size_t maxConnections_;
  const std::function<void()> acceptAgain_;

  std::mutex mutex_;
  std::condition_variable ended_;
  std::set<Member*> members_;
  // The connections without a request under way, the one idle longest first.
  boost::intrusive::list<Member, boost::intrusive::member_hook<Member, boost::intrusive::list_member_hook<>, &Member::idle_>>
      idle_;
  std::map<boost::asio::ip::address, ClientUse> clients_;
  // When clients took room from bodies that kept coming, the earliest first, within
  // TakeFromComingBodiesEvery.
  std::deque<std::pair<Clock::time_point, boost::asio::ip::address>> tookFromComing_;
  std::size_t bodyBytes_ = 0;
  std::size_t evicting_ = 0;  // evicted, not ended yet
  bool acceptWaits_ = false;
  bool stopping_ = false;
};

}  // namespace WebServerBase
