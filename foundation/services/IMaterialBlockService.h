#pragma once
// The host's material block. The null service, which holds a default block, and the getter that
// falls back to it come with the material block itself.

class mcMaterialBlock;

namespace services {

class IMaterialBlockService {
 public:
  virtual mcMaterialBlock& GetMaterialBlock() = 0;

 protected:
  // Never deleted through this interface.
  ~IMaterialBlockService() = default;
};

class IMaterialBlockServiceProvider {
 public:
  virtual IMaterialBlockService* GetMaterialBlockService() = 0;

 protected:
  // Never deleted through this interface.
  ~IMaterialBlockServiceProvider() = default;
};

}  // namespace services
