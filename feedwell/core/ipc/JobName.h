#pragma once
// The name a job is given where it comes in from outside (an upload's file name, the queue's DATA
// and PATH messages, the command line) is a file name's length at most: it goes into the window's
// title, the job label and the log, and no file system gives a file a longer one. Read alike by
// the core and the HTTP API.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kMaxJobNameBytes = 255;

// Why the name is refused, as the predicate of a sentence about the job ("its name is 300 bytes
// long, ..."); nothing for a name that is taken.
std::optional<std::string> JobNameRefusal(std::string_view name);

// The beginning of a refused name, for the messages that tell of it: at most a few dozen bytes,
// cut where a character begins, and "..." when more followed.
std::string JobNameForMessage(std::string_view name);
