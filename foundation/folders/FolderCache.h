#pragma once
// One folder getter's process-wide path. The getter computes the path until a computation
// sticks: a non-empty path that, when it is built from the product's identity, comes from a
// registered product service. So neither a missing folder nor the null service's stand-in
// identity is kept for good; the next call tries again.

#include <atomic>

#include "foundation/services/ServiceProviders.h"
#include "support/path/FilePath.h"

class FolderCache {
 public:
  enum class Source { kFolders, kProductIdentity };

  template <typename Compute>
  const FilePath& Get(Source source, Compute compute) {
    if (!final_ || generation_ != Generation()) {
      generation_ = Generation();
      const bool identityKnown =
          source == Source::kFolders ||
          services::GetProductService() != services::detail::GetNullProductService();
      path_ = compute();
      final_ = identityKnown && !path_.IsEmpty();
    }
    return path_;
  }

  // Keeps this path for good.
  void Set(const FilePath& path) {
    path_ = path;
    final_ = true;
    generation_ = Generation();
  }
  // The next call computes the path again.
  void Reset() { final_ = false; }

  // For test programs that run many cases in one process: every cache, and every folder root's
  // redirection, is forgotten, as at program start.
  static void ForgetAll() { ++GenerationCounter(); }
  static unsigned Generation() { return GenerationCounter(); }

 private:
  static std::atomic<unsigned>& GenerationCounter() {
    static std::atomic<unsigned> generation{0};
    return generation;
  }

  FilePath path_;
  bool final_ = false;
  unsigned generation_ = 0;
};
