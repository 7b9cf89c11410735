#pragma once
// The material block of a host that registered none: a default block that nobody changes.

#include "foundation/services/IMaterialBlockService.h"
#include "material/mcMaterialBlock.h"

namespace services::detail {

class NullMaterialBlockService : public IMaterialBlockService {
 public:
  mcMaterialBlock& GetMaterialBlock() override { return block_; }

 private:
  mcMaterialBlock block_;
};

}  // namespace services::detail
