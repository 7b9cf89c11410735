#pragma once
// The name a job is given where it comes in from outside (an upload's file name, the queue's DATA
// and PATH messages, the command line, a file chosen in the window). It goes into the window's
// title, the job label, boxes, the log and standard output, so it is made fit to show first, in
// one way for every one of them (NameFitToShow): a control character would end a log line or move
// the terminal's cursor, and a bidirectional override shows "x<U+202E>gpj.nc" as "xcn.jpg". It is a
// file name's length at most, as no file system gives a file a longer one. Read alike by the core
// and the HTTP API.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kMaxJobNameBytes = 255;

// The name as it is shown and logged, in valid UTF-8: read as UTF-8 when it is valid UTF-8, else
// every byte as the character of its value (Latin-1, as Feedwell reads any text of unknown
// origin), and every character that must not be shown replaced by U+FFFD: the controls (C0, DEL,
// C1), the bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and the line and paragraph separators (U+2028, U+2029). What is
// fit already stays as it is; the result is never shorter than the name.
std::string NameFitToShow(std::string_view name);

// Why the name is refused, as the predicate of a sentence about the job ("its name is 300 bytes
// long, ..."): it is longer than kMaxJobNameBytes fit to show. Nothing for a name that is taken.
std::optional<std::string> JobNameRefusal(std::string_view name);

// The beginning of a refused name, fit to show, for the messages that tell of it: at most a few
// dozen characters, cut where a character begins, and "..." when more followed.
std::string JobNameForMessage(std::string_view name);
