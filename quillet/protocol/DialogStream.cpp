/*
 * Encodes and decodes requests and the pieces of a reply. ReadOptions and WriteOptions go through
 * the same nine fields in the same order, so a change to one needs the same change in the other.
 * Both rest on the number and string helpers, which switch the stream to the classic locale for
 * each number. The stream's position is all that links one call to the next, so values must be
 * read in the order they were written.
 */
#include "quillet/protocol/DialogStream.h"

#include <limits>
#include <locale>
#include <string_view>
#include <vector>

#include "support/text/TextConversions.h"

const std::string OutputMarker = "<<<#?:***/\\/>>>";

namespace {

// Numbers on the stream never take a locale's digit grouping: "1.000" is no byte count.
class ClassicLocale {
 public:
  // imbue returns the locale it replaces, so this one call both sets the classic locale and saves
  // the old one for the destructor.
  explicit ClassicLocale(std::ios& stream) : stream_(stream), saved_(stream.imbue(std::locale::classic())) {}
  ~ClassicLocale() { stream_.imbue(saved_); }

  ClassicLocale(const ClassicLocale&) = delete;
  ClassicLocale& operator=(const ClassicLocale&) = delete;

 private:
  std::ios& stream_;
  std::locale saved_;
};

// The blank keeps neighbours apart: 0 followed by 3 goes out as "0 3 ", not as "03".
template <typename Number>
std::ostream& WriteNumber(std::ostream& out, Number value) {
  ClassicLocale classic(out);
  return out << value << ' ';
}

template <typename Number>
bool ReadNumber(std::istream& in, Number& value) {
  ClassicLocale classic(in);
  return static_cast<bool>(in >> value);
}

std::int32_t ToWire(DialogMode mode) { return static_cast<std::int32_t>(mode); }

}  // namespace

std::istream& ReadOptions(std::istream& in, DialogOptions& options) {
  // The mode is read as a plain number and stored only after all nine fields arrived; the other
  // fields may already have changed when a later one fails.
  std::int32_t mode = 0;
  const bool read = ReadValue(in, options.legacyStyle) && ReadValue(in, options.multiSelect) &&
                    ReadValue(in, mode) && ReadLengthPrefixedString(in, options.title) &&
                    ReadLengthPrefixedString(in, options.filter) &&
                    ReadLengthPrefixedString(in, options.initialDirectory) &&
                    ReadLengthPrefixedString(in, options.fileName) &&
                    ReadLengthPrefixedString(in, options.defaultExtension) &&
                    ReadValue(in, options.parentWindow);
  if (!read) {
    in.setstate(std::ios::failbit);
    return in;
  }
  options.mode = static_cast<DialogMode>(mode);
  return in;
}

std::ostream& WriteOptions(std::ostream& out, const DialogOptions& options) {
  WriteValue(out, options.legacyStyle);
  WriteValue(out, options.multiSelect);
  WriteValue(out, ToWire(options.mode));
  WriteLengthPrefixedString(out, options.title);
  WriteLengthPrefixedString(out, options.filter);
  WriteLengthPrefixedString(out, options.initialDirectory);
  WriteLengthPrefixedString(out, options.fileName);
  WriteLengthPrefixedString(out, options.defaultExtension);
  return WriteValue(out, options.parentWindow);
}

bool ReadLengthPrefixedString(std::istream& in, std::wstring& text) {
  std::uint64_t count = 0;
  if (!ReadNumber(in, count)) return false;
  // Tested before the buffer is made: 65536 bytes are accepted, 65537 are not.
  if (count > kMaxStringBytes) {
    in.setstate(std::ios::failbit);
    return false;
  }
  // Dropping the rest of the line also removes a carriage return before the line end, so
  // "5\r\nTitle" yields its bytes from the T on.
  in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  std::vector<char> bytes(count);
  if (count > 0) {
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (static_cast<std::uint64_t>(in.gcount()) != count) return false;
  }
  const std::string_view view(bytes.data(), bytes.size());
  // Without a zero byte find gives npos, and substr then keeps the whole view.
  text = Utf8ToWide(view.substr(0, view.find('\0')));
  // The line end after the bytes is left in the stream; the next number skips it as white space.
  return true;
}

void WriteLengthPrefixedString(std::ostream& out, const std::wstring& text) {
  // Converted first because the count is of bytes: "/tmp/déjà" has nine characters but is
  // announced as 11.
  const std::string bytes = WideToUtf8(text.c_str());
  {
    ClassicLocale classic(out);
    out << static_cast<std::uint64_t>(bytes.size()) << std::endl;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out << std::endl;
}

std::ostream& WriteMarker(std::ostream& out) { return out << '\n' << OutputMarker << std::endl; }

bool SkipToMarker(std::istream& in) {
  std::string line;
  while (std::getline(in, line))
    if (line.find(OutputMarker) != std::string::npos) return true;
  return false;
}

std::ostream& WriteValue(std::ostream& out, std::int32_t value) { return WriteNumber(out, value); }
std::ostream& WriteValue(std::ostream& out, std::uint32_t value) { return WriteNumber(out, value); }
// Passed on as an int, so a stream set to boolalpha still gets a digit and not a word.
std::ostream& WriteValue(std::ostream& out, bool value) { return WriteNumber(out, value ? 1 : 0); }
std::ostream& WriteValue(std::ostream& out, DialogStatus status) {
  return WriteNumber(out, static_cast<std::int32_t>(status));
}
std::ostream& WriteValue(std::ostream& out, std::uint64_t count) { return WriteNumber(out, count); }

bool ReadValue(std::istream& in, std::int32_t& value) {
  // A failed extraction can store 0 or a limit in its target, so a local takes it and the caller's
  // value survives. The other readers extract straight into their argument.
  std::int32_t read = 0;
  if (!ReadNumber(in, read)) return false;
  value = read;
  return true;
}

bool ReadValue(std::istream& in, std::uint32_t& value) { return ReadNumber(in, value); }

bool ReadValue(std::istream& in, bool& value) { return ReadNumber(in, value); }

bool ReadValue(std::istream& in, std::uint64_t& value) { return ReadNumber(in, value); }
