#pragma once
// What the server's connections hold, weighed against one another: their places (in all, and for
// each client address) and the budget of the bodies being received (in all, and each client
// address's share of it). A client that sends nothing useful cannot keep what others need:
// - when every place is taken, the connection idle longest, with no request under way (waiting for
//   its next one, or only for its client to close after an error answer), makes room for a new one;
// - a body of which nothing has arrived for a while has stalled; when the budget or a client's
//   share of it cannot take a new body, or no connection waits idle for a place (in all, or of the
//   client's own), stalled bodies make room for the new one, whichever client it comes from, the
//   stalled one's own included: every program on the computer shares 127.0.0.1, and a body that
//   sends nothing keeps no program from sending. For a client's share or places, its own stalled
//   bodies make room, the one stalled longest first; for the budget, first its own, then, only for
//   a client that holds no other body, those of the clients that hold the most. A body that keeps
//   coming never makes room, so clients that send cannot take from each other in turn.
// A connection that made room ends through GiveWay on its own thread. One lock guards it all;
// the connections take it once a request (twice with a body), never per byte.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/intrusive/list.hpp>

#include "feedwell/core/http/Server.h"

namespace WebServerBase {

class ConnectionLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection as the limits count it; the server's connections derive from it. Its state here
  // is the limits' own, under their lock.
  class Member {
   public:
    virtual ~Member() = default;
    // Ends the connection at its next step; from any thread.
    virtual void Close() = 0;
    // The same for a connection that made room for another: a body under way (it stalled) is
    // told why as it ends.
    virtual void GiveWay() = 0;
    // Bytes of its body arrived just now (from the connection's own thread).
    void BodyArrived();

   private:
    friend class ConnectionLimits;
    std::weak_ptr<Member> self_;
    boost::asio::ip::address client_;
    boost::intrusive::list_member_hook<> idle_;  // linked while it has no request under way
    std::size_t bodyBytes_ = 0;  // its body's share of the budget
    bool receiving_ = false;  // while its body arrives
    bool evicted_ = false;  // it gave up its place, and is being closed
    std::atomic<Clock::rep> lastArrival_{0};
  };
  using Members = std::vector<std::shared_ptr<Member>>;

  // maxConnections: the places in all (the settings' limit, or less). acceptAgain is called, from
  // any thread and under the lock, when accepting may go on after ReadyToAccept said no.
  ConnectionLimits(const ServerSettings& settings, std::size_t maxConnections, std::function<void()> acceptAgain);

  // In every call that takes one, evicted gets the connections that must make room: GiveWay them
  // once the call has returned (dropping one may end it, which takes the lock).

  // A new connection from the client takes a place, waiting for its first request. False when it
  // may have none (beyond its client's limit, no room to be made, or stopping): it is to be
  // closed unanswered.
  bool Admit(const std::shared_ptr<Member>& member, const boost::asio::ip::address& client, Members& evicted);
  // The connection has its next request's head: false when it lost its place meanwhile.
  bool BeginRequest(Member& member);
  // The connection has no request under way: it waits for its next one, or only for its client to
  // close after an error answer.
  void Idle(Member& member);
  // Takes the body's share of the budget, after stalled bodies made room when they can. False,
  // with nothing taken, when it does not fit.
  bool TakeBody(Member& member, std::size_t bytes, Members& evicted);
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

  std::size_t Places() const { return members_.size() - evicting_; }
  bool Stalled(const Member& member, Clock::time_point now) const;
  // The stalled bodies but that of member, of its client alone when ownClient is set, the one
  // stalled longest first.
  std::vector<Member*> StalledBodies(const Member* member, const boost::asio::ip::address* ownClient,
                                     Clock::time_point now) const;
  void Evict(Member& member, Members& evicted);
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
  std::size_t bodyBytes_ = 0;
  std::size_t evicting_ = 0;  // evicted, not ended yet
  bool acceptWaits_ = false;
  bool stopping_ = false;
};

}  // namespace WebServerBase
