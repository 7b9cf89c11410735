#pragma once
// The whole text of a job's copy, for tests that compare it: waits until it is written.

#include <memory>
#include <string>

#include "feedwell/controllers/JobFile.h"

std::string TextOf(const JobFile& job);
// "(none)" for no job.
std::string TextOf(const std::shared_ptr<const JobFile>& job);
