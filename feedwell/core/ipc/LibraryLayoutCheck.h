#pragma once
// Whether the interprocess library keeps its emulated locks, conditions and queues as LockWords and
// QueueLayout say, and drives them as SpinLockSteps does. Feedwell's raw steps and its peers'
// library must take one lock one way: a library that moved a word, or gave it other values, would
// let both in at once, or keep one out for good. The types of the library's members are held to
// LockWords when Feedwell is built; their places, and the values that the library's own operations
// leave in them, are looked at once, at the first call, on real memory (a shared mapping of its
// own, as Feedwell's objects are mapped), with the library's own lock, condition and queue header
// and Feedwell's steps.

#include <string>

// Empty when the library is as Feedwell's steps take it; else what differs, for the log and the
// user: Feedwell's objects are then neither made nor opened.
const std::string& LibraryLayoutDifference();
// Throws boost::interprocess::interprocess_exception, saying what differs, when anything does.
void RequireLibraryLayout();
