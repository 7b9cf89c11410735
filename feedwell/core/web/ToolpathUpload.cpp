#include "feedwell/core/web/ToolpathUpload.h"

#include "feedwell/core/ipc/InterprocessNames.h"
#include "support/text/StringHelpers.h"

namespace {

constexpr std::string_view kFormDataPrefix = "multipart/form-data; boundary=";
constexpr std::string_view kNoFileName = "NO FILENAME!";
constexpr std::string_view kDataKind = "DATA";
// The message's kind and the line feeds after it and after the name.
constexpr std::size_t kMessageFraming = kDataKind.size() + 2;

// Walks a body line by line; a line ends at a line feed, which is not part of it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  // False at the end of the text. start is the offset of the line in the text.
  bool Next(std::string_view& line, std::size_t& start) {
    if (position_ >= text_.size()) return false;
    start = position_;
    const auto end = text_.find('\n', position_);
    if (end == std::string_view::npos) {
      line = text_.substr(position_);
      position_ = text_.size();
    } else {
      line = text_.substr(position_, end - position_);
      position_ = end + 1;
    }
    return true;
  }

  std::size_t Position() const { return position_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// Reads a parameter value at the front of text: a quoted string or the text up to the next ';'. In
// a quoted string a backslash escapes only a quotation mark or a backslash: any other stands for
// itself, since clients send a file name's backslashes as they are ("C:\jobs\part.nc"), and the
// path's separators must stay for its last part to be found.
bool TakeParameterValue(std::string_view& text, std::string& value) {
  value.clear();
  if (!text.empty() && text.front() == '"') {
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        value += text[++i];
      } else if (text[i] == '"') {
        text.remove_prefix(i + 1);
        return true;
      } else {
        value += text[i];
      }
    }
    return false;
  }
  const auto end = text.find(';');
  value.assign(Trim(text.substr(0, end)));
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return true;
}

// The "filename" parameter of a Content-Disposition value. found is false when there is none;
// the result is false for a value that cannot be read.
bool FindFileName(std::string_view disposition, std::string& name, bool& found) {
  found = false;
  constexpr std::string_view kFormData = "form-data;";
  if (disposition.substr(0, kFormData.size()) != kFormData) return true;
  std::string_view rest = disposition.substr(kFormData.size() - 1);
  while (!rest.empty()) {
    if (rest.front() != ';') return false;
    rest.remove_prefix(1);
    rest = Trim(rest);
    const auto equals = rest.find('=');
    const auto semicolon = rest.find(';');
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      // A parameter without a value: skipped.
      rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon);
      continue;
    }
    const std::string_view parameter = Trim(rest.substr(0, equals));
    rest = Trim(rest.substr(equals + 1));
    std::string value;
    if (!TakeParameterValue(rest, value)) return false;
    rest = Trim(rest);
    if (parameter == "filename" && !found) {
      found = true;
      name = value;
    }
  }
  return true;
}

// The client's file name reduced to a bare name: its last component, after either slash, as the
// client's system may separate its folders with either.
std::string BareFileName(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name == "." || name == ".." ? std::string() : std::string(name);
}

}  // namespace

bool ParseToolpathUpload(std::string_view contentType, std::string_view body, ToolpathUpload& out) {
  if (contentType.substr(0, kFormDataPrefix.size()) != kFormDataPrefix) return false;
  const std::string_view boundary = contentType.substr(kFormDataPrefix.size());
  if (boundary.empty()) return false;
  const std::string delimiter = "--" + std::string(boundary);
  const std::string closing = delimiter + "--";

  LineReader reader(body);
  std::string_view line;
  std::size_t start = 0;
  if (!reader.Next(line, start) || Trim(line) != delimiter) return false;

  // Part headers, up to the empty line.
  std::string disposition;
  for (;;) {
    if (!reader.Next(line, start)) return false;
    const std::string_view field = Trim(line);
    if (field.empty()) break;
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    if (EqualsNoCase(Trim(field.substr(0, colon)), "Content-Disposition")) {
      disposition.assign(Trim(field.substr(colon + 1)));
    }
  }

  std::string name;
  bool named = false;
  if (!FindFileName(disposition, name, named)) return false;
  if (named && name.empty()) return false;
  name = BareFileName(name);
  if (name.empty()) name = kNoFileName;

  // The part ends at the next delimiter line; the form must end with the closing one.
  const std::size_t contentStart = reader.Position();
  std::size_t contentEnd = 0;
  bool ended = false;
  bool closed = false;
  while (!closed && reader.Next(line, start)) {
    const std::string_view trimmed = Trim(line);
    const bool isClosing = trimmed == closing;
    if (!ended && (isClosing || trimmed == delimiter)) {
      ended = true;
      contentEnd = start;
    }
    closed = ended && isClosing;
  }
  if (!closed) return false;

  std::string_view content = body.substr(contentStart, contentEnd - contentStart);
  // The line end before the delimiter belongs to the delimiter.
  if (!content.empty() && content.back() == '\n') {
    content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  }
  out.Name = std::move(name);
  out.Content.assign(content);
  return true;
}

std::size_t MaxToolpathBytes(std::string_view name) {
  const std::size_t framed = kMessageFraming + name.size();
  return framed < kQueueMessageSize ? kQueueMessageSize - framed : 0;
}

std::string TooLargeText(const ToolpathUpload& upload) {
  return "The toolpath is too large: it holds " + std::to_string(upload.Content.size()) +
         " bytes, and a job named \"" + upload.Name + "\" may hold at most " +
         std::to_string(MaxToolpathBytes(upload.Name)) + " bytes (5 MiB, " + std::to_string(kQueueMessageSize) +
         " bytes, less " + std::to_string(kMessageFraming) + " bytes and the length of its name).\n";
}
