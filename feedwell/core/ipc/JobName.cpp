#include "feedwell/core/ipc/JobName.h"

#include "support/text/TextConversions.h"

namespace {

constexpr std::size_t kNameShownBytes = 48;
constexpr wchar_t kReplacement = 0xFFFD;

bool ContinuesACharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool MayBeShown(wchar_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
    return false;
  }
  return c != 0x2028 && c != 0x2029;
}

}  // namespace

std::string NameFitToShow(std::string_view name) {
  std::wstring text = Utf8OrLatin1ToWide(name);
  for (wchar_t& c : text) {
    if (!MayBeShown(c)) c = kReplacement;
  }
  return WideToUtf8(text);
}

std::optional<std::string> JobNameRefusal(std::string_view name) {
  // Fitting never shortens a name: one longer than the bound as it came needs no fitting to tell.
  const std::size_t shown = name.size() > kMaxJobNameBytes ? name.size() : NameFitToShow(name).size();
  if (shown <= kMaxJobNameBytes) return std::nullopt;
  return "its name is " + std::to_string(shown) + " bytes long" +
         (shown > name.size() ? " once the characters that cannot be shown are replaced" : "") +
         ", and a job's name may hold at most " + std::to_string(kMaxJobNameBytes) + " bytes, as a file name may";
}

std::string JobNameForMessage(std::string_view name) {
  if (name.size() <= kNameShownBytes) return NameFitToShow(name);
  std::size_t end = kNameShownBytes;
  // A UTF-8 character takes at most four bytes.
  for (int back = 0; back < 3 && end > 0 && ContinuesACharacter(name[end]); ++back) --end;
  return NameFitToShow(name.substr(0, end)) + "...";
}
