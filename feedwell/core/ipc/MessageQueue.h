#pragma once
// The named message queue by which the main program (and any other host) hands jobs and commands
// to Feedwell. The functions may be called from any thread. The process that made the queue keeps it
// open (until RemoveSharedObject removes its name); any other opens it afresh at each call, and
// only when the queue is its own user's and no one else may read or write it; messages go in and
// out through the mapping of the object that was looked at, in the library's layout. Every
// count, index and length read from the mapping is checked against that layout before it is
// used, and every word of the queue's lock and conditions against what the library's healthy ones
// hold. No wait for the queue's lock or at its conditions lasts beyond the call's own. What the
// process that made the queue does when a use finds it written out of its bounds (made anew,
// losing the messages it held, logged and told the user), or its lock or a condition taken (put
// right in place when the process that took it no longer exists, with the messages it holds), is
// RecoveryRule's; the queue it replaces is still read while other programs keep it open
// (OwnedObject). A queue that cannot be made anew is tried again, at most once a second. The
// memory of every message's room is taken when the queue is made, so no send, of Feedwell's or of
// a host's through the library, meets a page that a full /dev/shm cannot give. Failures of the
// interprocess library are logged (InterprocessFailure), never thrown.

#include <chrono>
#include <string>

// Creates the queue (it must not exist yet) for 100 messages of up to 5 MiB each, readable and
// writable by its owner only, and keeps it open. The queue stays until its name is removed. When
// another user of the computer holds the name, false: the process keeps a private queue, which
// only its own calls reach, and the user is told (TakeInterprocessNotices).
bool CreateMessageQueue();
// At start-up, in place of CreateMessageQueue: keeps the queue that an earlier run left under the
// name when it ended without removing it (it was killed, or crashed), with the messages that wait
// in it, as a spooler keeps its jobs: when it is this user's alone, whole and of the shape that
// Feedwell makes, and its memory is taken as CreateMessageQueue takes it (when /dev/shm has no
// room for that, the queue is made anew as soon as there is, and the kept one drained first).
// ReceiveQueueMessage tells its waiting messages as from before. A queue left under the name that
// cannot be kept is removed, each message that waited in it named in the log and told the user
// (TakeInterprocessNotices), and the queue made. Answers as CreateMessageQueue does.
bool KeepOrCreateMessageQueue();
// For RemoveSharedObject: drops the kept queue when it was made under the name.
void ForgetMessageQueue(const std::string& name);
// For the process that made the queue, at every poll: makes it anew when another program changed
// its size, removed it or put another in its place (logged, and told the user).
void VerifyMessageQueue();

// Sends the text as one message of priority 0; an empty text sends nothing and succeeds. While the
// queue holds 100 messages the call waits until the reader takes one (it looks again every few
// milliseconds); it waits a tenth of a second at the most for the queue's lock.
bool SendQueueMessage(const std::string& text);

enum class QueueSendResult { Sent, Full, Busy, Unavailable, TooLarge, Failed };

// Like SendQueueMessage, for a caller that holds no window and tells a client why a message was
// not sent: waits at most maxWait, for the queue's lock and for room. Nothing is sent, now or
// later, unless Sent. Full: the queue stayed full; Busy: its lock stayed taken; Unavailable: this
// process made the queue and cannot use it now (it could not be made anew, or another program cut
// pages out of it while /dev/shm had no room left); TooLarge: the text is longer than the queue's message size; Failed: any other
// failure. whyNot, when given, says why, unless Sent.
QueueSendResult SendQueueMessage(const std::string& text, std::chrono::milliseconds maxWait,
                                 std::string* whyNot = nullptr);

// Takes the oldest message when the queue holds one, into out sized to it (the messages of the
// queues it replaced first); never waits for one. False (out empty) when there is none or the
// queue cannot be read. waited, when given, is how long the message may have waited at the most:
// since the queue it came from was made, or last found empty (a queue found busy or unreadable
// meanwhile may have held it all along; one that this process did not make, since ever).
// fromBefore, when given: the message waited in the queue when KeepOrCreateMessageQueue kept it.
bool ReceiveQueueMessage(std::string& out, std::chrono::nanoseconds* waited = nullptr, bool* fromBefore = nullptr);
