// The registry of call processors is process-wide: CTest runs every case in a process of its own,
// and every case leaves no processor behind.
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/signals/ASyncProcessor.h"
#include "foundation/signals/Receiver.h"
#include "foundation/signals/Sender.h"
#include "foundation/signals/SignalID.h"
#include "platform/thread/ThreadId.h"
#include "testing/TaskThread.h"

namespace {

using cb::ASyncProcessor;
using cb::detail::ConnectionMode;

// One signal number serves all the cases: a sender looks it up in its own map, so connections made
// in one case are not reached from another's sender.
const cb::SignalID kSignal;

// Describe uses the values of Role and Processors as indices into its name arrays, so a new or
// moved enumerator needs the same change there.
enum class Role { Main, Worker, Other, Nobody };
enum class Processors { None, MainOnly, WorkerOnly, Both };
// Where the call ran: at once on the emitting thread, queued to the main thread's or the worker's
// processor, or nowhere.
enum class Outcome { Now, QueuedMain, QueuedWorker, Dropped };

// Turns an outcome into text, so that a failed comparison prints words instead of a bare enum
// value.
const char* Name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Now: return "now";
    case Outcome::QueuedMain: return "queued on main";
    case Outcome::QueuedWorker: return "queued on worker";
    case Outcome::Dropped: return "dropped";
  }
  return "?";
}

// Three real threads: the one whose processor is the main thread's, a worker and another one.
class DeliveryThreads {
 public:
  // Nobody yields the third thread as well; Deliver tests for Nobody before it asks for a
  // receiver's thread.
  TaskThread& Thread(Role role) {
    return role == Role::Main ? main_ : role == Role::Worker ? worker_ : other_;
  }

  // Makes the processors on their own threads.
  void Start(Processors processors) {
    if (processors == Processors::MainOnly || processors == Processors::Both) {
      // A processor belongs to the thread that constructs it, hence the detour through Run.
      // Deliver emits right afterwards, so it relies on Run returning only when the task is done.
      main_.Run([this] { mainProcessor_ = std::make_unique<ASyncProcessor>(true); });
    }
    if (processors == Processors::WorkerOnly || processors == Processors::Both) {
      worker_.Run([this] { workerProcessor_ = std::make_unique<ASyncProcessor>(false); });
    }
  }
  // Runs the queued calls on the processor's own thread, or does nothing when that processor was
  // not started. Pass Main or Worker only: Other would run the worker's processor on the third
  // thread.
  void Drain(Role role) {
    auto& processor = role == Role::Main ? mainProcessor_ : workerProcessor_;
    if (processor) Thread(role).Run([&processor] { processor->ProcessCalls(); });
  }
  // Leaves the registry empty for the next row of the table; a call still queued is lost with its
  // processor.
  void Stop() {
    mainProcessor_.reset();
    workerProcessor_.reset();
  }

 private:
  // The threads are declared before the processors, so on destruction the processors go first.
  TaskThread main_;
  TaskThread worker_;
  TaskThread other_;
  std::unique_ptr<ASyncProcessor> mainProcessor_;
  std::unique_ptr<ASyncProcessor> workerProcessor_;
};

// One row of the routing table: the mode, the two threads and the processors go in, and expected
// is what Deliver has to observe.
struct RoutingCase {
  ConnectionMode mode;
  Role emitter;
  Role receiver;  // Nobody: a connection without receiver
  Processors processors;
  Outcome expected;
};

// The mode is printed as a number because the table also holds a mode without a name.
std::string Describe(const RoutingCase& test) {
  const char* roles[] = {"main", "worker", "other", "nobody"};
  const char* processors[] = {"none", "main", "worker", "both"};
  return "mode " + std::to_string(static_cast<int>(test.mode)) + ", emitted on " +
         roles[static_cast<int>(test.emitter)] + ", receiver on " +
         roles[static_cast<int>(test.receiver)] + ", processors " +
         processors[static_cast<int>(test.processors)];
}

// Sends one emission and finds out where it ran by elimination. A call recorded straight after
// Emit on the emitting thread means Now; with none recorded, the main queue and then the worker's
// are drained, and the drain that produces the call names the queue. If neither does, the outcome
// stays Dropped.
Outcome Deliver(DeliveryThreads& threads, const RoutingCase& test) {
  threads.Start(test.processors);
  // The calls are recorded on the helper threads and read on the test's thread, so both sides take
  // this lock.
  std::mutex mutex;
  std::vector<std::uint32_t> ranOn;
  auto record = [&](int) {
    const std::lock_guard<std::mutex> lock(mutex);
    ranOn.push_back(platform::CurrentThreadId());
  };
  // Demands exactly one recorded call: a second delivery makes the size 2 and fails the check even
  // when both ran on the right thread.
  auto ranOnlyOn = [&](Role role) {
    const std::lock_guard<std::mutex> lock(mutex);
    return ranOn.size() == 1 && ranOn[0] == threads.Thread(role).GetThreadId();
  };
  auto ranNowhere = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return ranOn.empty();
  };

  cb::Sender sender;
  cb::Receiver receiver;
  cb::Receiver* target = test.receiver == Role::Nobody ? nullptr : &receiver;
  // The receiver was constructed on the test's own thread, which is none of the three, so its
  // thread has to be set to the row's before connecting.
  if (target) receiver.SetThreadId(threads.Thread(test.receiver).GetThreadId());
  sender.Connect<int>(kSignal, target, record, test.mode);

  Outcome outcome = Outcome::Dropped;
  threads.Thread(test.emitter).Run([&] { sender.Emit(kSignal, 1); });
  // Checked before any draining, since a call queued to the emitter's own processor later runs on
  // the same thread. With QueuedMain emitted on main, nothing has run at this point and only the
  // drain brings the call.
  if (ranOnlyOn(test.emitter)) {
    outcome = Outcome::Now;
  } else if (ranNowhere()) {
    threads.Drain(Role::Main);
    if (ranOnlyOn(Role::Main)) outcome = Outcome::QueuedMain;
    // After a call that ran on main this changes nothing: ranOn[0] is then the main thread's id,
    // so the worker check fails and QueuedMain stands.
    threads.Drain(Role::Worker);
    if (ranOnlyOn(Role::Worker)) outcome = Outcome::QueuedWorker;
  }
  threads.Stop();
  // Dropped is also the starting value, so it counts only if nothing ran at all; a call on a wrong
  // thread would otherwise pass for a dropped one.
  EXPECT_TRUE(outcome != Outcome::Dropped || ranNowhere()) << "ran on an unexpected thread";
  return outcome;
}

TEST(AsyncDelivery, RoutingTable) {
  using M = ConnectionMode;
  using R = Role;
  using P = Processors;
  using O = Outcome;
  const auto kUnknownMode = static_cast<ConnectionMode>(7);
  // For example, with Auto, emitted on other, receiver on worker and only a main processor, Emit
  // records nothing, draining main records one call there, and draining the worker does nothing as
  // it has no processor. The outcome is QueuedMain.
  const RoutingCase cases[] = {
      // Without processors everything runs at once on the emitting thread.
      {M::Auto, R::Other, R::Worker, P::None, O::Now},
      {M::QueuedMain, R::Other, R::Main, P::None, O::Now},
      {M::QueuedReceiver, R::Main, R::Worker, P::None, O::Now},
      {kUnknownMode, R::Other, R::Worker, P::None, O::Now},
      // Direct never queues.
      {M::Direct, R::Other, R::Worker, P::Both, O::Now},
      {M::Direct, R::Main, R::Worker, P::Both, O::Now},
      // Auto: at once on the target thread, else queued to its processor.
      {M::Auto, R::Worker, R::Worker, P::Both, O::Now},
      {M::Auto, R::Main, R::Main, P::MainOnly, O::Now},
      {M::Auto, R::Other, R::Worker, P::Both, O::QueuedWorker},
      {M::Auto, R::Main, R::Worker, P::Both, O::QueuedWorker},
      {M::Auto, R::Other, R::Main, P::Both, O::QueuedMain},
      // ... a target thread without processor falls back to the main thread's.
      {M::Auto, R::Other, R::Worker, P::MainOnly, O::QueuedMain},
      {M::Auto, R::Main, R::Worker, P::MainOnly, O::Now},
      // ... and without either it is dropped while some processor exists.
      {M::Auto, R::Other, R::Main, P::WorkerOnly, O::Dropped},
      // A connection without receiver targets the main thread, or runs at once without one.
      {M::Auto, R::Other, R::Nobody, P::MainOnly, O::QueuedMain},
      {M::Auto, R::Main, R::Nobody, P::MainOnly, O::Now},
      {M::Auto, R::Other, R::Nobody, P::WorkerOnly, O::Now},
      {M::QueuedMain, R::Other, R::Nobody, P::WorkerOnly, O::Now},
      // QueuedMain queues on the main thread, even when emitted there.
      {M::QueuedMain, R::Main, R::Main, P::MainOnly, O::QueuedMain},
      {M::QueuedMain, R::Other, R::Main, P::MainOnly, O::QueuedMain},
      {M::QueuedMain, R::Worker, R::Worker, P::Both, O::QueuedMain},
      // ... without a main processor it goes to the receiver thread's, at once when emitted there.
      {M::QueuedMain, R::Other, R::Worker, P::WorkerOnly, O::QueuedWorker},
      {M::QueuedMain, R::Worker, R::Worker, P::WorkerOnly, O::Now},
      // QueuedReceiver queues on the receiver's thread, even when emitted there.
      {M::QueuedReceiver, R::Worker, R::Worker, P::WorkerOnly, O::QueuedWorker},
      {M::QueuedReceiver, R::Worker, R::Worker, P::Both, O::QueuedWorker},
      {M::QueuedReceiver, R::Main, R::Worker, P::Both, O::QueuedWorker},
      // ... without one it falls back to the main thread's.
      {M::QueuedReceiver, R::Other, R::Worker, P::MainOnly, O::QueuedMain},
      {M::QueuedReceiver, R::Main, R::Worker, P::MainOnly, O::Now},
      // Unknown modes run at once only where nothing could be queued anyway.
      {kUnknownMode, R::Other, R::Worker, P::Both, O::Dropped},
      {kUnknownMode, R::Worker, R::Worker, P::WorkerOnly, O::Dropped},
      {kUnknownMode, R::Other, R::Nobody, P::WorkerOnly, O::Now},
  };
  // The same three threads serve all rows; only the processors are made anew for each.
  DeliveryThreads threads;
  for (const RoutingCase& test : cases) {
    const Outcome outcome = Deliver(threads, test);
    // The std::string on one side makes this compare the text and not two pointers.
    EXPECT_EQ(Name(outcome), std::string(Name(test.expected))) << Describe(test);
  }
  EXPECT_FALSE(ASyncProcessor::HasProcessors());
}

// Drains a processor of this thread and counts the calls of one connection.
struct QueuedListener {
  // Declared before the receiver and so destroyed after it: the receiver's destructor disconnects
  // and takes itself out of this sender.
  cb::Sender sender;
  // Held by pointer so that a case can destroy the receiver while the sender lives on.
  std::unique_ptr<cb::Receiver> receiver = std::make_unique<cb::Receiver>();
  int calls = 0;

  explicit QueuedListener(ConnectionMode mode = ConnectionMode::QueuedReceiver) {
    // The argument is added, so calls equals the number of deliveries only while the cases emit 1.
    // The receiver belongs to the thread constructing the listener, which is where a processor
    // must be registered for calls to be queued.
    sender.Connect<int>(kSignal, receiver.get(), [this](int value) { calls += value; }, mode);
  }
};

// Changes the connections between queueing and running, to show that their state is looked at
// again when the queued call's turn comes.
TEST(AsyncDelivery, QueuedCallsOfGoneOrBlockedConnectionsAreSkipped) {
  ASyncProcessor processor(false);
  QueuedListener destroyed;
  QueuedListener blocked;
  QueuedListener reopened;
  QueuedListener disconnected;
  for (QueuedListener* listener : {&destroyed, &blocked, &reopened, &disconnected}) {
    listener->sender.Emit(kSignal, 1);
  }
  EXPECT_TRUE(processor.HasPendingCalls());
  EXPECT_EQ(blocked.calls, 0);
  destroyed.receiver.reset();
  blocked.receiver->Block(kSignal);
  reopened.receiver->Block(kSignal);
  // Blocked and unblocked before the queue runs: only the state at that moment counts, so this
  // call is delivered.
  reopened.receiver->Unblock(kSignal);
  disconnected.receiver->Disconnect(kSignal);
  processor.ProcessCalls();
  // Skipped calls leave the queue too; they are not kept for a later unblock.
  EXPECT_FALSE(processor.HasPendingCalls());
  EXPECT_EQ(destroyed.calls, 0);
  EXPECT_EQ(blocked.calls, 0);
  EXPECT_EQ(reopened.calls, 1);
  EXPECT_EQ(disconnected.calls, 0);
}

TEST(AsyncDelivery, QueuedArgumentLivesUntilTheCallRan) {
  ASyncProcessor processor(false);
  cb::Sender sender;
  cb::Receiver receiver;
  // Weak, so that the connected function does not itself keep the string alive and spoil the check
  // at the end.
  std::weak_ptr<std::string> seen;
  sender.Connect<std::shared_ptr<std::string>>(
      kSignal, &receiver, [&](std::shared_ptr<std::string> text) { seen = text; },
      ConnectionMode::QueuedReceiver);
  std::weak_ptr<std::string> watch;
  {
    auto text = std::make_shared<std::string>("kept");
    watch = text;
    sender.Emit(kSignal, text);
  }
  // The block's own reference is gone by now, so what keeps the string alive is the copy in the
  // queued call.
  EXPECT_FALSE(watch.expired());
  processor.ProcessCalls();
  EXPECT_TRUE(watch.expired()) << "released with the queued call";
  EXPECT_TRUE(seen.expired());
}

TEST(AsyncDelivery, AnExceptionKeepsTheCallsNotYetRun) {
  ASyncProcessor processor(false);
  cb::Sender sender;
  cb::Receiver receiver;
  std::vector<int> ran;
  sender.Connect<int>(kSignal, &receiver,
                      [&](int value) {
                        ran.push_back(value);
                        if (value == 2) throw std::runtime_error("refused");
                      },
                      ConnectionMode::QueuedReceiver);
  for (int value : {1, 2, 3, 4}) sender.Emit(kSignal, value);
  // The exception reaches the caller of ProcessCalls. Calls 1 and 2 have been taken from the
  // queue, while 3 and 4 stay in it.
  EXPECT_THROW(processor.ProcessCalls(), std::runtime_error);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(processor.HasPendingCalls());
  sender.Emit(kSignal, 5);
  processor.ProcessCalls();
  // The new call 5 went behind the two left over, and 2 appears once: the call that threw is not
  // tried again.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(processor.HasPendingCalls());
}

// Refuses odd arguments' calls by their position and counts the queued ones.
class CountingProcessor : public ASyncProcessor {
 public:
  CountingProcessor() : ASyncProcessor(false) {}
  // Unregisters while the overrides below still apply; by the time the base destructor runs, the
  // derived part is already gone.
  ~CountingProcessor() override { UnregisterProcessor(this); }
  int offered = 0;
  int queued = 0;

 protected:
  bool AcceptCall(const std::shared_ptr<Call>& call) override {
    EXPECT_TRUE(call && call->call);
    // Counts first, then decides: offers 1 and 3 give a remainder of 1 and are refused, offers 2
    // and 4 are accepted.
    return ++offered % 2 == 0;
  }
  void OnCallQueued() override { ++queued; }
};

TEST(AsyncDelivery, HooksRefuseAndHearOfCalls) {
  CountingProcessor processor;
  QueuedListener listener;
  for (int i = 0; i < 4; ++i) listener.sender.Emit(kSignal, 1);
  EXPECT_EQ(processor.offered, 4);
  // OnCallQueued is heard only for the two accepted calls.
  EXPECT_EQ(processor.queued, 2);
  processor.ProcessCalls();
  // A refused call is lost and does not run at once instead, or the count would be 4.
  EXPECT_EQ(listener.calls, 2);
}

// Walks one registry through replacing, moving, unregistering and registering again; each step
// builds on the state the one before it left.
TEST(AsyncDelivery, ProcessorRegistry) {
  const std::uint32_t self = platform::CurrentThreadId();
  EXPECT_FALSE(ASyncProcessor::HasProcessors());
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(self), nullptr);
  auto first = std::make_unique<ASyncProcessor>(true);
  EXPECT_TRUE(ASyncProcessor::HasMainThread());
  EXPECT_TRUE(ASyncProcessor::IsMainThread(self));
  // A main thread is registered here, and the id 0 is still not taken for it.
  EXPECT_FALSE(ASyncProcessor::IsMainThread(0));
  EXPECT_TRUE(first->IsMainThreadProcessor());
  EXPECT_EQ(first->GetThreadId(), self);

  // A second processor replaces the first; the replaced one going away leaves it registered.
  auto second = std::make_unique<ASyncProcessor>(false);
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(self), second.get());
  first.reset();
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(self), second.get());
  // The main mark stays with the thread: second was made with false, and first, which brought the
  // mark, is gone.
  EXPECT_TRUE(ASyncProcessor::HasMainThread());

  // Moving carries the main thread's mark along.
  TaskThread worker;
  second->MoveToThread(worker.GetThreadId());
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(self), nullptr);
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(worker.GetThreadId()), second.get());
  EXPECT_TRUE(ASyncProcessor::IsMainThread(worker.GetThreadId()));
  second->MoveToCurrentThread();
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(self), second.get());

  // Taking out the last processor clears the main mark as well, though the object itself lives on
  // and can be registered again.
  ASyncProcessor::UnregisterProcessor(second.get());
  EXPECT_FALSE(ASyncProcessor::HasProcessors());
  EXPECT_FALSE(ASyncProcessor::HasMainThread());
  ASyncProcessor::RegisterProcessor(second.get());
  EXPECT_EQ(ASyncProcessor::GetProcessorForThread(self), second.get());
  // Null is accepted in both directions and must leave no entry behind, which the last check would
  // notice.
  ASyncProcessor::RegisterProcessor(nullptr);
  ASyncProcessor::UnregisterProcessor(nullptr);
  second.reset();
  EXPECT_FALSE(ASyncProcessor::HasProcessors());
}

TEST(AsyncDelivery, WithoutTheMainProcessorAutoDeliveriesToThreadsWithoutOneAreDropped) {
  TaskThread worker;
  auto mainProcessor = std::make_unique<ASyncProcessor>(true);
  std::unique_ptr<ASyncProcessor> workerProcessor;
  worker.Run([&] { workerProcessor = std::make_unique<ASyncProcessor>(false); });
  QueuedListener listener(ConnectionMode::Auto);
  listener.receiver->SetThreadId(12345);  // a thread without processor
  // Emitted from the worker because on the main thread the fallback would run the call at once, as
  // the routing table shows, and nothing would be pending.
  worker.Run([&] { listener.sender.Emit(kSignal, 1); });
  EXPECT_TRUE(mainProcessor->HasPendingCalls());
  mainProcessor->ProcessCalls();
  EXPECT_EQ(listener.calls, 1);

  mainProcessor.reset();
  EXPECT_FALSE(ASyncProcessor::HasMainThread());
  // The target thread has no processor and the main one is gone, but the worker's still exists, so
  // the call is dropped: neither run at once nor queued on the emitting thread.
  worker.Run([&] { listener.sender.Emit(kSignal, 1); });
  EXPECT_FALSE(workerProcessor->HasPendingCalls());
  worker.Run([&] { workerProcessor.reset(); });
  // Still 1 from the first emission, even after the worker's processor has gone.
  EXPECT_EQ(listener.calls, 1);
}

TEST(AsyncDelivery, CallsLeftInADestroyedProcessorNeverRun) {
  auto processor = std::make_unique<ASyncProcessor>(false);
  QueuedListener listener;
  listener.sender.Emit(kSignal, 1);
  // Destroying the processor discards its queue; the pending call is neither run now nor handed
  // elsewhere.
  processor.reset();
  EXPECT_EQ(listener.calls, 0);
  listener.sender.Emit(kSignal, 1);
  // The total is 1 and not 2, so only the second emission arrived and the first stayed lost.
  EXPECT_EQ(listener.calls, 1) << "no processor left: at once";
}

}  // namespace
