/*
 * Answers device queries straight from a public list that the test fills; an index is a position
 * in that list as it stands now, not in the names last refreshed.
 */
#pragma once
// A device list with fixed entries for tests: display name, number and connect name of each.

#include <string>
#include <vector>

#include "feedwell/controllers/IDeviceEnumerator.h"

class FakeDeviceEnumerator : public IDeviceEnumerator {
 public:
  struct Entry {
    std::string DisplayName;
    int Number = 0;
    std::string ConnectName;
  };

  explicit FakeDeviceEnumerator(std::vector<Entry> entries = {}) : Entries(std::move(entries)) {}

  // What Refresh lists; a test may change it between refreshes.
  std::vector<Entry> Entries;
  int RefreshCount = 0;

  void Refresh(std::vector<std::string>& names) override {
    ++RefreshCount;
    names.clear();
    for (const auto& entry : Entries) names.push_back(entry.DisplayName);
  }

  // Prefers an exact match of name and number, then the first entry with the name, else -1. With
  // entries A/1 and A/2, asking for A/2 gives 1, A/3 gives 0 and B/1 gives -1.
  int FindDevice(const std::string& name, int number) override {
    int byName = -1;
    for (int i = 0; i < static_cast<int>(Entries.size()); ++i) {
      if (Entries[i].DisplayName != name) continue;
      if (Entries[i].Number == number) return i;
      if (byName < 0) byName = i;
    }
    return byName;
  }

  // An index out of range, such as FindDevice's -1, returns false and leaves both outputs
  // untouched.
  bool GetDevice(int index, std::string& name, int& number) override {
    if (index < 0 || index >= static_cast<int>(Entries.size())) return false;
    name = Entries[index].DisplayName;
    number = Entries[index].Number;
    return true;
  }

  std::string GetDeviceName(int index) override {
    if (index < 0 || index >= static_cast<int>(Entries.size())) return {};
    return Entries[index].ConnectName;
  }
};
