#pragma once
// The named message queue by which the main program and the HTTP API hand jobs and commands to
// Feedwell. Every function opens the queue afresh and holds no handle between calls, so they may
// be called from any thread. Failures of the interprocess library are written to standard output
// and logged, never thrown.

#include <chrono>
#include <string>

// Creates the queue (it must not exist yet) for 100 messages of up to 5 MiB each, readable and
// writable by its owner only. The queue stays until its name is removed.
bool CreateMessageQueue();

// Sends the text as one message of priority 0; an empty text sends nothing and succeeds. While the
// queue holds 100 messages the call waits until the reader takes one.
bool SendQueueMessage(const std::string& text);

enum class QueueSendResult { Sent, Full, TooLarge, Failed };

// Like SendQueueMessage, but waits at most maxWait for room: Full then, and nothing is sent, now
// or later. TooLarge for a text longer than the queue's message size.
QueueSendResult SendQueueMessage(const std::string& text, std::chrono::milliseconds maxWait);

// Takes the oldest message when the queue holds one; never waits. False (out empty) when there is
// none or the queue cannot be read.
bool ReceiveQueueMessage(std::string& out);
