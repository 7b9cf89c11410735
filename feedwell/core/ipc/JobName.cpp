#include "feedwell/core/ipc/JobName.h"

namespace {

constexpr std::size_t kNameShownBytes = 48;

bool ContinuesACharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::string> JobNameRefusal(std::string_view name) {
  if (name.size() <= kMaxJobNameBytes) return std::nullopt;
  return "its name is " + std::to_string(name.size()) + " bytes long, and a job's name may hold at most " +
         std::to_string(kMaxJobNameBytes) + " bytes, as a file name may";
}

std::string JobNameForMessage(std::string_view name) {
  if (name.size() <= kNameShownBytes) return std::string(name);
  std::size_t end = kNameShownBytes;
  // A UTF-8 character takes at most four bytes.
  for (int back = 0; back < 3 && end > 0 && ContinuesACharacter(name[end]); ++back) --end;
  return std::string(name.substr(0, end)) + "...";
}
