// The material-block service with and without a registered provider. Registrations are
// process-wide: CTest runs every case in a process of its own.
#include <gtest/gtest.h>

#include "foundation/services/ServiceProviders.h"
#include "material/MaterialBlockService.h"
#include "material/mcMaterialBlock.h"
#include "material/tests/MaterialImages.h"

namespace {

// Plays both roles, handing itself out as the service. The block is a public member so that a test
// can compare its address with the one the service returns.
class Provider : public services::IMaterialBlockServiceProvider,
                 public services::IMaterialBlockService {
 public:
  services::IMaterialBlockService* GetMaterialBlockService() override { return this; }
  mcMaterialBlock& GetMaterialBlock() override { return block; }
  mcMaterialBlock block;
};

TEST(MaterialBlockService, WithoutAProviderTheNullServiceHoldsADefaultBlock) {
  services::IMaterialBlockService* service = services::GetMaterialBlockService();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(services::GetMaterialBlockService(), service);
  mcMaterialBlock& block = service->GetMaterialBlock();
  EXPECT_EQ(&services::GetMaterialBlockService()->GetMaterialBlock(), &block);
  mcMaterialBlock constructed;
  // Equal images do not cover the active side and the rotary flag, which are not stored, so these
  // are checked separately.
  EXPECT_EQ(StoredBlock(block), StoredBlock(constructed));
  EXPECT_TRUE(block.GetActiveSide().IsNil());
  EXPECT_FALSE(block.IsRotaryMissing());
}

TEST(MaterialBlockService, TheRegisteredProvidersServiceAnswersUntilCleared) {
  // Fetched before anything is registered, to be recognised again after clearing.
  services::IMaterialBlockService* const nullService = services::GetMaterialBlockService();
  Provider provider;
  services::SetMaterialBlockServiceProvider(&provider);
  EXPECT_EQ(services::GetMaterialBlockService(), &provider);
  EXPECT_EQ(&services::GetMaterialBlockService()->GetMaterialBlock(), &provider.block);
  // The registration is a pointer to a local object, so it is cleared while the provider still
  // exists; from then on the same null service as before must answer.
  services::SetMaterialBlockServiceProvider(nullptr);
  EXPECT_EQ(services::GetMaterialBlockService(), nullService);
}

}  // namespace
