#pragma once
// The file behind a registry root. Readers take no lock: a write replaces the whole file with one
// rename, so a reader sees either the old or the new store. Writers take an exclusive lock on a
// lock file beside the store, read the current store, change it and write it to a temporary file
// that is flushed and renamed over the store. A damaged store is reported and never overwritten.

#include <functional>
#include <string>

#include "platform/registry/RegistryTree.h"
#include "platform/registry/RegistryTypes.h"

namespace platform::registry {

// "<configuration folder>/Dorvane/registry.dat" for the current user; for the machine, the file
// that FEEDWELL_MACHINE_REGISTRY names (an absolute path), else the current user's. Empty when
// the configuration folder is unknown.
std::string StoreFilePath(Root root);

// A missing or empty file is an empty store.
Result LoadStore(const std::string& file, StoredKey& root);

// Runs change on the current store under the lock; writes the store when change succeeds and
// sets changed.
using StoreChange = std::function<Result(StoredKey& root, bool& changed)>;
Result UpdateStore(const std::string& file, const StoreChange& change);

}  // namespace platform::registry
