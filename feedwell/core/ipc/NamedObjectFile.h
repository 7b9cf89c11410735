#pragma once
// The file behind a named interprocess object (the library makes them with shm_open, which keeps
// them in /dev/shm), and who holds it. Every user of the computer shares the names, so Feedwell
// uses, and removes, an object only when its own user made it and no one else may read or write
// it.

#include <sys/stat.h>

#include <string>

std::string NamedObjectPath(const std::string& name);

// A regular file of this process's (effective) user that no one else may read or write.
bool IsThisUsersAlone(const struct stat& status);
// Throws the library's interprocess exception, saying why, when the open object is not.
void RequireThisUsersAlone(int descriptor, const std::string& name);

enum class NameHolder { Nobody, ThisUser, AnotherUser };
NameHolder HolderOfName(const std::string& name);

// The size of the open object; -1 when it cannot be told.
long long ObjectSize(int descriptor);
// The bytes that the objects' pages may still take in /dev/shm (as much as may be when it cannot
// be told): writing a page that finds none faults.
unsigned long long RoomForObjects();
// Takes the pages of the whole open object in /dev/shm now, so that no write into its mapping, of
// this process or of another, can meet a page that /dev/shm cannot give (a write that meets one
// faults: a host would die of SIGBUS inside the library's copy). Throws the library's interprocess
// exception, saying why, when they cannot be had.
void ReserveObjectMemory(int descriptor, long long size);
// Why the access that built an object of the given size, not yet named, faulted: another process
// changed its size, or cut its pages out.
std::string WhyBuildFaulted(const std::string& built, int descriptor, long long size);
// Whether the name leads to the open object whose status is given (the same file, not one put in
// its place).
bool NameLeadsTo(const std::string& name, const struct stat& open);
// The same for a file's path and an open descriptor.
bool PathLeadsTo(const std::string& path, int descriptor);

// A name of the object's own that no other process knows, for an object that the process removes
// from the names at once and keeps to itself.
std::string PrivateObjectName(const std::string& name);
// How every private name of this process under the name begins (a private name's own private
// names included).
std::string PrivateObjectPrefix(const std::string& name);
// Gives an object built under a private name its name, failing (the library's exception, the built
// object removed) when the name exists. Objects are built under a private name so that no process
// that looks for the name can cut one short before it is whole.
void NameBuiltObject(const std::string& built, const std::string& name);
