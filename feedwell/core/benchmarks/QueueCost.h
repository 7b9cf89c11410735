#pragma once
// What a message costs in the message queue against the interprocess library's own queue: a send
// and a take of one message, one after the other, as the poll takes a job sent a moment before, of
// 1 KiB and of the largest size (5 MiB). The library's queue is of the same shape, and its receiver
// takes into one buffer of the largest size that it keeps; both queues are used a while before
// they are timed, so that the library's holds its rooms in memory, as it does once it has run a
// while, and the fastest of five timings counts. Feedwell's queue gives the memory of its messages
// back to the system but the room it keeps for the next one (see feedwell_queue_memory_benchmark).
//
// Goals: at most 10 times the library's for 1 KiB, at most 2 times for 5 MiB.
//
// The queue is made under names of its own (InterprocessIsolation), so this process keeps no
// other queue afterwards: run it after whatever else uses the queue.

// Prints its section on standard output; true when both goals are met.
bool PrintQueueCost();
