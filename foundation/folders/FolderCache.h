#pragma once
// One folder getter's process-wide path. The getter computes the path until a computation
// sticks: a non-empty path that, when it is built from the product's identity, comes from a
// registered product service. So neither a missing folder nor the null service's stand-in
// identity is kept for good; the next call tries again.

#include "foundation/services/ServiceProviders.h"
#include "support/path/FilePath.h"

class FolderCache {
 public:
  enum class Source { kFolders, kProductIdentity };

  template <typename Compute>
  const FilePath& Get(Source source, Compute compute) {
    if (!final_) {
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
  }
  // The next call computes the path again.
  void Reset() { final_ = false; }

 private:
  FilePath path_;
  bool final_ = false;
};
