/*
 * Tests the signal library from the outside: functions are connected to a sender under a signal
 * identifier, a value is emitted, and a text log or a counter shows what arrived and in which
 * order. Most tests go through Listen, which logs a name with the received value, so one string
 * comparison covers delivery, order and argument together. Two groups are driven by tables:
 * scripts that open and close emission scopes, and actions that change the connections while an
 * emission is running. The last test leaves the single thread and lets several emit at once, with
 * a processor draining the calls queued to the main thread.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/signals/ASyncProcessor.h"
#include "foundation/signals/Receiver.h"
#include "foundation/signals/Sender.h"
#include "foundation/signals/SignalID.h"
#include "foundation/signals/tests/WakingProcessor.h"

namespace {

using cb::detail::ConnectionMode;

// Within this file the two are constructed in the order written, before any test body runs, so A
// has the smaller number and every identifier made inside a test has a larger one than both.
const cb::SignalID kSignalA;
const cb::SignalID kSignalB;

// Connections refer to senders and receivers by address, as the pointers given to Connect show. A
// copy would have an address that no connection knows, so an accidental copy operation has to fail
// the build.
static_assert(!std::is_copy_constructible_v<cb::Sender> && !std::is_copy_assignable_v<cb::Sender>);
static_assert(!std::is_copy_constructible_v<cb::Receiver> &&
              !std::is_copy_assignable_v<cb::Receiver>);
// A scope is closed by its destructor; a copy would close the same scope a second time.
static_assert(!std::is_copy_constructible_v<cb::Sender::EmitScope>);

// Records every call as "<name><value>", separated by blanks.
void Record(std::string& log, const std::string& entry) {
  // The blank goes in front of every entry but the first, so "first4" and "second4" give "first4
  // second4" with nothing trailing that the comparisons would have to allow for.
  if (!log.empty()) log += ' ';
  log += entry;
}

// Connects a function that logs its name and the value, so "first" receiving 4 adds "first4". The
// name is captured by value because the connection outlives this call; the log is captured by
// reference and must exist for as long as emissions can arrive. A null receiver is allowed.
void Listen(cb::Sender& sender, cb::Receiver* receiver, const cb::SignalID& id, std::string& log,
            const std::string& name) {
  sender.Connect<int>(id, receiver, [&log, name](int value) {
    Record(log, name + std::to_string(value));
  });
}

// A copy keeps the number of its source and takes none from the sequence: if first gets 7, second
// gets 8 and copy is 7 again. The exact step of one holds only while no other thread constructs
// identifiers between the two lines.
TEST(SignalID, EveryConstructionTakesTheNextNumber) {
  const cb::SignalID first;
  const cb::SignalID second;
  const cb::SignalID copy = first;
  EXPECT_GT(first.GetNumber(), 0u);
  EXPECT_EQ(second.GetNumber(), first.GetNumber() + 1);
  EXPECT_EQ(copy, first);
  EXPECT_NE(copy, second);
  EXPECT_TRUE(first < second);
  EXPECT_LT(kSignalA.GetNumber(), first.GetNumber()) << "static identifiers come first";
}

// The third connection is there to stay silent: it shares its receiver with the second one but
// listens to B, so delivery has to be selected by signal and not by receiver alone.
TEST(Signals, EmissionReachesConnectionsInOrder) {
  cb::Sender sender;
  cb::Receiver first;
  cb::Receiver second;
  std::string log;
  Listen(sender, &first, kSignalA, log, "first");
  Listen(sender, &second, kSignalA, log, "second");
  Listen(sender, &second, kSignalB, log, "b");
  sender.Emit(kSignalA, 4);
  EXPECT_EQ(log, "first4 second4");
  EXPECT_TRUE(sender.HasReceiver(&first));
  EXPECT_FALSE(sender.HasReceiver(nullptr));
}

// Sender, receiver and signal together identify a connection. A different function and another
// connection mode do not make a second one, and the earlier function stays in place instead of
// being replaced.
TEST(Signals, SecondConnectOfAReceiverIsIgnored) {
  cb::Sender sender;
  cb::Receiver receiver;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "first");
  sender.Connect<int>(kSignalA, &receiver, [&](int) { Record(log, "second"); },
                      ConnectionMode::Direct);
  sender.Emit(kSignalA, 1);
  EXPECT_EQ(log, "first1");
}

// Both connections hold the same function, so each emission counts twice: 1 + 1 + 10 + 10 = 22.
TEST(Signals, ConnectionsWithoutReceiverAreNeverDuplicatesAndLiveWithTheSender) {
  auto sender = std::make_unique<cb::Sender>();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  {
    // The inner block ends the life of this local function and its share of the token. After
    // token.reset() the copies held by the connections are the only owners left, which is what the
    // weak pointer then observes.
    const std::function<void(int)> count = [token](int value) { *token += value; };
    sender->Connect<int>(kSignalA, nullptr, count);
    sender->Connect<int>(kSignalA, nullptr, count);
  }
  sender->Emit(kSignalA, 1);
  sender->Emit(kSignalA, 10);
  EXPECT_EQ(*token, 22);
  token.reset();
  EXPECT_FALSE(watch.expired()) << "the connections hold their functions";
  sender.reset();
  EXPECT_TRUE(watch.expired()) << "destroying the sender destroys them";
}

// The first connection settles the argument type of a signal as int. The later string connection
// is refused, which is why the other receiver is not connected at all, and emitting a string or a
// double is dropped without conversion: 2.5 does not arrive as 2.
TEST(Signals, AnotherArgumentTypeReachesNobody) {
  cb::Sender sender;
  cb::Receiver receiver;
  cb::Receiver other;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "int");
  sender.Connect<std::string>(kSignalA, &other, [&](std::string text) { Record(log, text); });
  sender.Emit(kSignalA, std::string("text"));
  sender.Emit(kSignalA, 2.5);
  sender.Emit(kSignalB, 3);  // no signal under that number
  EXPECT_EQ(log, "");
  EXPECT_FALSE(other.IsConnectedTo(&sender));
  sender.Emit(kSignalA, 7);
  EXPECT_EQ(log, "int7");
}

// The function runs inside Emit on the emitting thread, so its exception passes straight through
// to the caller. Connections after the throwing one are skipped, hence the empty log.
TEST(Signals, AnExceptionStopsTheEmissionAndReachesTheEmitter) {
  cb::Sender sender;
  cb::Receiver thrower;
  cb::Receiver later;
  std::string log;
  sender.Connect<int>(kSignalA, &thrower, [](int) { throw std::runtime_error("refused"); });
  Listen(sender, &later, kSignalA, log, "later");
  EXPECT_THROW(sender.Emit(kSignalA, 1), std::runtime_error);
  EXPECT_EQ(log, "");
}

// Runs a script on a sender with the int signals A and B and answers what its receiver got.
//   "(A9"  open a scope carrying A with the argument 9 ("(B8" likewise)
//   "("    open a scope that carries no signal
//   "(0"   open a scope with a null sender
//   ")"    close the innermost scope
//   "a1"   emit A with 1 ("b2" likewise)
std::string RunScopeScript(const std::string& script) {
  cb::Sender sender;
  cb::Receiver receiver;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "A");
  Listen(sender, &receiver, kSignalB, log, "B");
  // Used as a stack: the last element is the innermost scope, and pop_back closes it by destroying
  // it. The scopes sit behind pointers because they cannot be copied. Declared after the sender,
  // they are also destroyed before it if a script leaves some open.
  std::vector<std::unique_ptr<cb::Sender::EmitScope>> scopes;
  std::istringstream tokens(script);
  std::string token;
  while (tokens >> token) {
    // Takes the letter behind an opening parenthesis, otherwise the first character: "(A9" gives A
    // and "b2" gives b. For ")", "(" and "(0" the identifier chosen from it is not used.
    const char name = token[0] == '(' && token.size() > 1 ? token[1] : token[0];
    const cb::SignalID& id = (name == 'A' || name == 'a') ? kSignalA : kSignalB;
    if (token == ")") {
      scopes.pop_back();
    } else if (token == "(") {
      scopes.push_back(std::make_unique<cb::Sender::EmitScope>(&sender));
    } else if (token == "(0") {
      scopes.push_back(std::make_unique<cb::Sender::EmitScope>(nullptr));
    } else if (token[0] == '(') {
      // The argument starts behind the parenthesis and the letter, so "(A9" passes 9; for a plain
      // emission such as "a1" only the letter is skipped.
      scopes.push_back(
          std::make_unique<cb::Sender::EmitScope>(&sender, id, std::stoi(token.substr(2))));
    } else {
      sender.Emit(id, std::stoi(token.substr(1)));
    }
  }
  EXPECT_TRUE(scopes.empty()) << "unbalanced script";
  // With every scope closed the sender must have returned to its idle state; a scope that was
  // counted on opening but not on closing would show up here.
  EXPECT_TRUE(sender.IsIdle());
  return log;
}

// Emissions inside a scope are held back until the outermost one ends, and the delivered value
// comes from a scope, not from Emit. In the last row the first B scope hands on B with 8, the
// second replaces the 8 by 6 without changing B's place, and A joins only when the outermost scope
// ends: "B6 A9".
TEST(Signals, EmissionScopes) {
  const struct {
    const char* script;
    const char* delivered;
  } cases[] = {
      {"a1 b2", "A1 B2"},
      {"(A9 a1 a2 a3 )", "A9"},                  // folded into one, with the scope's argument
      {"(A9 )", ""},                             // never emitted inside
      {"(A9 b1 )", ""},                          // B is carried by no scope: lost
      {"(A9 a1 ) a2", "A9 A2"},                  // idle again afterwards
      {"( a1 b2 )", ""},                         // a scope without signal only suppresses
      {"(0 a1 )", "A1"},                         // a null sender's scope changes nothing
      {"(0 (A9 a1 ) )", "A9"},                   // ... not even the depth of the real one
      {"(A9 (A7 a1 ) )", "A9"},                  // same key nested: one, the outermost's
      {"(A9 (A7 a1 ) a2 )", "A9"},
      {"(B8 (A9 a1 ) )", "A9"},                  // inner key handed on to the outermost end
      {"(B8 (A9 a1 b2 ) )", "A9 B8"},            // both, in the order their scopes ended
      {"(B8 b1 (A9 ) )", "B8"},                  // inner scope never marked
      {"( (A7 a1 ) )", "A7"},                    // outermost carries nothing, still sends it
      {"(A9 (B8 b1 ) (B6 b2 ) a3 )", "B6 A9"},   // the later inner scope's argument wins
  };
  for (const auto& test : cases) {
    EXPECT_EQ(RunScopeScript(test.script), test.delivered) << test.script;
  }
}

// An unmatched EndScope must not disturb the balance of later scopes. The scope opened afterwards
// shows it: the sender is busy inside, the emission is held back and delivered with the scope's 5,
// and the next one goes out directly again.
TEST(Signals, EndScopeOnAnIdleSenderDoesNothing) {
  cb::Sender sender;
  cb::Receiver receiver;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "A");
  sender.EndScope();
  EXPECT_TRUE(sender.IsIdle());
  {
    cb::Sender::EmitScope scope(&sender, kSignalA, 5);
    sender.Emit(kSignalA, 1);
    EXPECT_FALSE(sender.IsIdle());
  }
  sender.Emit(kSignalA, 2);
  EXPECT_EQ(log, "A5 A2");
}

// The inner scope is destroyed first and hands A on, so at the end of the outer one A is sent
// before B. A's function throws during that destructor; destructors are noexcept by default, so an
// exception escaping there would terminate the program instead of failing a test.
TEST(Signals, AnExceptionAtTheEndOfAScopeStaysInside) {
  cb::Sender sender;
  cb::Receiver thrower;
  std::string log;
  sender.Connect<int>(kSignalA, &thrower, [](int) { throw std::runtime_error("refused"); });
  Listen(sender, nullptr, kSignalB, log, "B");
  {
    cb::Sender::EmitScope outer(&sender, kSignalB, 2);
    cb::Sender::EmitScope inner(&sender, kSignalA, 1);
    sender.Emit(kSignalA, 0);
    sender.Emit(kSignalB, 0);
  }
  EXPECT_EQ(log, "B2") << "the emission after the failing one still goes out";
}

// Three receivers on signal A; the first one's function does something once, in the first of two
// emissions. Receivers are numbered from 1.
struct Scene {
  // Held by pointer so that an action can destroy the sender in the middle of its own emission.
  std::unique_ptr<cb::Sender> sender = std::make_unique<cb::Sender>();
  // Three slots are filled at the start; the fourth is for the action that connects another
  // receiver.
  std::unique_ptr<cb::Receiver> receivers[4];
  std::string log;
  bool done = false;

  // The connected function captures this scene's address, so a scene must stay where it was built.
  // An action is given only to the receiver that is to interfere; for the others it is empty and
  // they just log their number.
  void Connect(int number, std::function<void(Scene&)> action = {}) {
    receivers[number - 1] = std::make_unique<cb::Receiver>();
    sender->Connect<int>(kSignalA, receivers[number - 1].get(), [this, number, action](int) {
      Record(log, std::to_string(number));
      if (action && !done) {
        // Set before the action runs, because the action may emit again and re-enter this
        // function; set afterwards, it would let that recursion go on without end.
        done = true;
        action(*this);
      }
    });
  }
  std::string Emit() {
    log.clear();
    // The sender may be gone after the first emission; the second then yields the empty log.
    if (sender) sender->Emit(kSignalA, 0);
    return log;
  }
};

// The first column of results is the emission in which receiver 1 acts, the second the one after
// it. Removals and blocks take effect at once for receivers not yet reached, while a new
// connection waits for the next emission. For "emit again", 1 is logged, the nested emission adds
// 1 2 3, and the outer one then continues with 2 3.
TEST(Signals, ChangesFromInsideAnEmission) {
  const struct {
    const char* name;
    std::function<void(Scene&)> action;
    const char* first;
    const char* second;
  } cases[] = {
      {"disconnect a later one", [](Scene& s) { s.receivers[1]->Disconnect(kSignalA); }, "1 3",
       "1 3"},
      {"block a later one", [](Scene& s) { s.receivers[1]->Block(kSignalA); }, "1 3", "1 3"},
      {"block and unblock a later one",
       [](Scene& s) {
         s.receivers[1]->BlockAll();
         s.receivers[1]->UnblockAll();
       },
       "1 2 3", "1 2 3"},
      {"destroy a later receiver", [](Scene& s) { s.receivers[1].reset(); }, "1 3", "1 3"},
      {"sender drops a later receiver",
       [](Scene& s) { s.sender->DisconnectReceiver(s.receivers[1].get()); }, "1 3", "1 3"},
      {"connect another", [](Scene& s) { s.Connect(4); }, "1 2 3", "1 2 3 4"},
      {"disconnect itself", [](Scene& s) { s.receivers[0]->Disconnect(kSignalA); }, "1 2 3",
       "2 3"},
      {"destroy itself", [](Scene& s) { s.receivers[0].reset(); }, "1 2 3", "2 3"},
      {"emit again", [](Scene& s) { s.sender->Emit(kSignalA, 0); }, "1 1 2 3 2 3", "1 2 3"},
      {"sender disconnects everybody", [](Scene& s) { s.sender->DisconnectAll(); }, "1", ""},
      {"destroy the sender", [](Scene& s) { s.sender.reset(); }, "1", ""},
  };
  for (const auto& test : cases) {
    // A fresh scene for each row, since the actions leave senders and receivers changed or
    // destroyed.
    Scene scene;
    scene.Connect(1, test.action);
    scene.Connect(2);
    scene.Connect(3);
    EXPECT_EQ(scene.Emit(), test.first) << test.name;
    EXPECT_EQ(scene.Emit(), test.second) << test.name;
  }
}

// The destroyed receiver listened to both signals and must vanish from both, while the bystander
// on A keeps its connection. Only "bystander1" may therefore be logged.
TEST(Signals, DestroyingTheReceiverFirst) {
  auto sender = std::make_unique<cb::Sender>();
  auto receiver = std::make_unique<cb::Receiver>();
  cb::Receiver bystander;
  std::string log;
  Listen(*sender, receiver.get(), kSignalA, log, "gone");
  Listen(*sender, receiver.get(), kSignalB, log, "gone");
  Listen(*sender, &bystander, kSignalA, log, "bystander");
  receiver.reset();
  EXPECT_FALSE(sender->HasReceiver(receiver.get()));
  sender->Emit(kSignalA, 1);
  sender->Emit(kSignalB, 2);
  EXPECT_EQ(log, "bystander1");
  sender.reset();
  EXPECT_FALSE(bystander.IsConnectedTo(sender.get()));
}

TEST(Signals, DestroyingTheSenderFirst) {
  auto first = std::make_unique<cb::Sender>();
  cb::Sender second;
  cb::Receiver receiver;
  std::string log;
  Listen(*first, &receiver, kSignalA, log, "first");
  Listen(second, &receiver, kSignalA, log, "second");
  // Remembers the address, because first.get() is null once the sender is destroyed. The test
  // itself only passes it on as a key and does not dereference it.
  const cb::Sender* gone = first.get();
  first.reset();
  EXPECT_FALSE(receiver.IsConnectedTo(gone));
  EXPECT_FALSE(receiver.IsConnected(gone, kSignalA));
  EXPECT_TRUE(receiver.IsConnectedTo(&second));
  second.Emit(kSignalA, 3);
  EXPECT_EQ(log, "second3");
  // Every operation of the receiver is still safe; none of them may reach the destroyed sender.
  receiver.BlockAll();
  receiver.Disconnect(kSignalA);
  receiver.DisconnectAll();
  EXPECT_FALSE(second.HasReceiver(&receiver));
}

// The link is recorded on both sides, so disconnecting from the receiver's side has to clear the
// sender's set as well. Destroying the receiver before the sender then checks that neither
// destructor follows a stale pointer.
TEST(Signals, DisconnectSenderAlsoLeavesTheSendersSet) {
  auto sender = std::make_unique<cb::Sender>();
  auto receiver = std::make_unique<cb::Receiver>();
  std::string log;
  Listen(*sender, receiver.get(), kSignalA, log, "A");
  receiver->DisconnectSender(sender.get());
  EXPECT_FALSE(sender->HasReceiver(receiver.get()));
  sender->Emit(kSignalA, 1);
  EXPECT_EQ(log, "");
  receiver.reset();
  sender.reset();  // would reach the destroyed receiver if the sender still listed it
}

// The sender lists a receiver once however many signals connect them. Dropping A leaves B as a
// reason to keep it listed; only dropping B as well removes it.
TEST(Signals, ReceiverDisconnectLeavesTheSenderWhenNothingElseNamesIt) {
  cb::Sender sender;
  cb::Receiver receiver;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "A");
  Listen(sender, &receiver, kSignalB, log, "B");
  receiver.Disconnect(kSignalA);
  EXPECT_TRUE(sender.HasReceiver(&receiver));
  EXPECT_FALSE(receiver.IsConnected(&sender, kSignalA));
  receiver.Disconnect(kSignalB);
  EXPECT_FALSE(sender.HasReceiver(&receiver));
  sender.Emit(kSignalA, 1);
  sender.Emit(kSignalB, 2);
  EXPECT_EQ(log, "");
}

// Blocking goes by signal across all senders: Block on A silences the receiver for both sender and
// other, yet leaves B open. A blocked connection stays in place, so UnblockAll restores delivery
// without connecting again.
TEST(Signals, BlockingAndItsQueries) {
  cb::Sender sender;
  cb::Sender other;
  cb::Receiver receiver;
  cb::Receiver bystander;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "A");
  Listen(sender, &receiver, kSignalB, log, "B");
  Listen(other, &receiver, kSignalA, log, "otherA");

  EXPECT_FALSE(receiver.IsBlocked(&sender, kSignalA));
  EXPECT_FALSE(receiver.IsBlocked(&other, kSignalB)) << "no such entry";
  EXPECT_TRUE(sender.HasUnblockedReceiver(kSignalA));
  EXPECT_TRUE(sender.HasAnyUnblockedReceiver());

  receiver.Block(kSignalA);
  EXPECT_TRUE(receiver.IsBlocked(&sender, kSignalA));
  EXPECT_TRUE(receiver.IsBlocked(&other, kSignalA));
  EXPECT_FALSE(receiver.IsSignalUnblocked(kSignalA));
  EXPECT_TRUE(receiver.IsSignalUnblocked(kSignalB));
  EXPECT_FALSE(sender.HasUnblockedReceiver(kSignalA));
  EXPECT_TRUE(sender.HasAnyUnblockedReceiver()) << "B is still open";
  sender.Emit(kSignalA, 1);
  other.Emit(kSignalA, 2);
  sender.Emit(kSignalB, 3);
  EXPECT_EQ(log, "B3");

  receiver.BlockAll();
  EXPECT_FALSE(sender.HasAnyUnblockedReceiver());
  // A receiver of the sender without a connection to the signal counts as unblocked.
  Listen(sender, &bystander, kSignalB, log, "bystander");
  EXPECT_TRUE(sender.HasUnblockedReceiver(kSignalA));
  // A newly constructed identifier has a number nobody connected to. The sender answers that it
  // has no unblocked receiver for it, while the receiver, finding no blocked entry, answers
  // further down that such a signal is unblocked.
  EXPECT_FALSE(sender.HasUnblockedReceiver(cb::SignalID())) << "a signal the sender lacks";

  receiver.UnblockAll();
  log.clear();
  sender.Emit(kSignalA, 4);
  EXPECT_EQ(log, "A4");
  EXPECT_TRUE(receiver.IsSignalUnblocked(cb::SignalID())) << "no entries at all";
}

// The receiver is back on the emitting thread before the emission, so the call has already been
// made when Emit returns; no queue is drained in this test.
TEST(Signals, MovingTheReceiverKeepsItsConnections) {
  cb::Sender sender;
  cb::Receiver receiver;
  std::string log;
  Listen(sender, &receiver, kSignalA, log, "A");
  receiver.SetThreadId(12345);
  receiver.MoveToCurrentThread();
  sender.Emit(kSignalA, 1);
  EXPECT_EQ(log, "A1");
}

// Several threads emit one signal at once. Meanwhile another thread blocks and unblocks one
// receiver and keeps moving another between threads, and the main thread drains the calls queued
// to it: every connection that stays unblocked gets every emission exactly once.
TEST(Signals, SimultaneousEmissionsFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kEmissions = 2000;
  constexpr int kTotal = kThreads * kEmissions;
  WakingProcessor mainProcessor(true);
  cb::Sender sender;
  cb::Receiver direct;
  cb::Receiver flickering;
  cb::Receiver moving;
  // The direct functions run on whichever thread emits, so several may count at the same moment.
  std::atomic<int> directCalls{0};
  std::atomic<int> flickeringCalls{0};
  std::atomic<int> movingCalls{0};
  sender.Connect<int>(kSignalA, &direct, [&](int) { ++directCalls; }, ConnectionMode::Direct);
  sender.Connect<int>(kSignalA, &flickering, [&](int) { ++flickeringCalls; },
                      ConnectionMode::Direct);
  // Queued to the main thread wherever it is: neither of its threads is an emitter's.
  sender.Connect<int>(kSignalA, &moving, [&](int) { ++movingCalls; });

  // Counts the emitters still at work and tells the meddling thread when to stop.
  std::atomic<int> running{kThreads};
  std::vector<std::thread> emitters;
  for (int t = 0; t < kThreads; ++t) {
    emitters.emplace_back([&] {
      for (int i = 0; i < kEmissions; ++i) sender.Emit(kSignalA, i);
      --running;
    });
  }
  const std::uint32_t mainThread = mainProcessor.GetThreadId();
  std::thread meddler([&] {
    for (bool onMain = false; running > 0; onMain = !onMain) {
      flickering.Block(kSignalA);
      flickering.Unblock(kSignalA);
      if (onMain) {
        moving.SetThreadId(mainThread);
      } else {
        moving.MoveToCurrentThread();
      }
    }
  });
  // Ends only when all 4 * 2000 = 8000 queued calls have run. A lost call would show as a wait
  // that does not end, a doubled one in the exact comparison or the check for pending calls below.
  while (movingCalls < kTotal) {
    mainProcessor.WaitForCalls();
    mainProcessor.ProcessCalls();
  }
  // The threads use this function's locals by reference, so all must be joined before those go out
  // of scope; destroying a std::thread that is still joinable would also terminate the program.
  for (std::thread& emitter : emitters) emitter.join();
  meddler.join();
  EXPECT_EQ(directCalls, kTotal);
  EXPECT_EQ(movingCalls, kTotal);
  // Only an upper bound can hold here, because emissions that meet the receiver while it is
  // blocked are skipped.
  EXPECT_LE(flickeringCalls, kTotal);
  EXPECT_FALSE(mainProcessor.HasPendingCalls());
}

}  // namespace
