#pragma once
// The byte stream between a parent and the dialog program, both halves: the parent writes a
// DialogOptions request with WriteOptions and finds the reply with SkipToMarker and the ReadValue
// family; the dialog program reads the request with ReadOptions and writes the reply with
// WriteMarker, WriteValue and WriteLengthPrefixedString.
//
// Numbers are decimal, each written with one blank after it and read by formatted extraction,
// which skips any white space before them. A string is its UTF-8 byte count, a line end, the
// bytes and a line end. Line ends are LF. Numbers are read and written in the classic locale
// whatever the stream's own locale is.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "quillet/protocol/DialogOptions.h"

// Opens every reply on a line of its own.
extern const std::string OutputMarker;

// A string whose byte count is larger is refused: no count from the stream decides an
// unbounded allocation.
constexpr std::uint64_t kMaxStringBytes = 64 * 1024;

// Reads the nine fields in wire order (legacyStyle, multiSelect, mode, title, filter,
// initialDirectory, fileName, defaultExtension, parentWindow); on the first failure sets the
// stream's fail state and stops. Nothing is read after parentWindow.
std::istream& ReadOptions(std::istream& in, DialogOptions& options);
std::ostream& WriteOptions(std::ostream& out, const DialogOptions& options);

// True when a whole string was read. Text after the count on its line is ignored; the text is
// decoded up to its first zero byte, and bytes that are not UTF-8 give an empty text. A count
// above kMaxStringBytes fails the stream.
bool ReadLengthPrefixedString(std::istream& in, std::wstring& text);
// Writes the text up to its first zero character; a text that has no UTF-8 form is written as
// an empty one. Each line end flushes.
void WriteLengthPrefixedString(std::ostream& out, const std::wstring& text);

// A line end, OutputMarker, a line end: the marker starts a line even after other output.
std::ostream& WriteMarker(std::ostream& out);
// Consumes lines until one holding OutputMarker was consumed (true) or the stream fails (false).
bool SkipToMarker(std::istream& in);

// The value in decimal, a bool as 0 or 1, and one blank.
std::ostream& WriteValue(std::ostream& out, std::int32_t value);
std::ostream& WriteValue(std::ostream& out, std::uint32_t value);
std::ostream& WriteValue(std::ostream& out, bool value);
std::ostream& WriteValue(std::ostream& out, DialogStatus status);
// The count of a multiple selection.
std::ostream& WriteValue(std::ostream& out, std::uint64_t count);

// True when the stream did not fail. The int reader assigns only on success; a bool accepts only
// the numbers 0 and 1.
bool ReadValue(std::istream& in, std::int32_t& value);
bool ReadValue(std::istream& in, std::uint32_t& value);
bool ReadValue(std::istream& in, bool& value);
// The count of a multiple selection.
bool ReadValue(std::istream& in, std::uint64_t& value);
