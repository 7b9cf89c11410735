/*
 * Parses a filter into description and pattern pairs, then either rebuilds it for the toolkit or
 * searches it for an extension. Both uses share ParsePairs, so a number from ComputeFilterIndex
 * counts the same pairs that ToWildcard writes.
 */
#include "quillet/dialog/DialogFilter.h"

#include <algorithm>
#include <vector>

#include "support/text/StringHelpers.h"

namespace {

struct FilterPair {
  std::wstring description;
  std::wstring patterns;
};

std::vector<FilterPair> ParsePairs(const std::wstring& filter) {
  std::vector<FilterPair> pairs;
  const std::vector<std::wstring> items = SplitString(filter, L"|");
  // Requiring i + 1 in range drops a last description that has no patterns.
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].empty() || items[i + 1].empty()) break;
    pairs.push_back({items[i], items[i + 1]});
  }
  return pairs;
}

std::wstring ToolkitPatterns(const std::wstring& patterns) {
  std::wstring result;
  for (const std::wstring& pattern : SplitString(patterns, L";")) {
    if (!result.empty()) result += L';';
    // Only a whole pattern is replaced: "*.txt;*.*" becomes "*.txt;*".
    result += pattern == L"*.*" ? L"*" : pattern;
  }
  return result;
}

}  // namespace

std::wstring ToWildcard(const std::wstring& filter) {
  std::wstring wildcard;
  for (const FilterPair& pair : ParsePairs(filter)) {
    if (!wildcard.empty()) wildcard += L'|';
    wildcard += pair.description + L'|' + ToolkitPatterns(pair.patterns);
  }
  return wildcard;
}

std::uint32_t ComputeFilterIndex(const std::wstring& filter, const std::wstring& defaultExtension) {
  const std::wstring wanted = L"*." + defaultExtension;
  const std::vector<FilterPair> pairs = ParsePairs(filter);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::vector<std::wstring> patterns = SplitString(pairs[i].patterns, L";");
    // For "Text|*.txt|Logs|*.log;*.out" and the extension "out", the pair at index 1 matches and
    // the result is 2.
    if (std::find(patterns.begin(), patterns.end(), wanted) != patterns.end())
      return static_cast<std::uint32_t>(i + 1);
  }
  return 0;
}
