#pragma once
// The whole text of a job's copy, for tests that compare it: waits until it is written. And the
// room that copies may take in memory, which a copy let go gives back a moment later, once its
// files are closed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "feedwell/controllers/JobFile.h"

std::string TextOf(const JobFile& job);
// "(none)" for no job.
std::string TextOf(const std::shared_ptr<const JobFile>& job);
// Waits, for the limit at most (a plain build's, allowed for this build: testing/Slowdown.h), until
// copies may take that many bytes in memory: false when they still cannot then.
bool AwaitMemoryRoom(std::uint64_t bytes, std::chrono::milliseconds plainLimit);
