/*
 * Checks the identity a ProductService answers with and the logs folder named after it. The first
 * test reads the values through the interface. The second registers the service, asks for the
 * folder and lets the service end, in the order the application follows at start-up.
 */
#include "quillet/app/ProductService.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "foundation/folders/utAppDataFolders.h"
#include "foundation/services/ServiceProviders.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(ProductService, AnswersQuillet12005AndTheNullValuesElsewhere) {
  ProductService product;
  const services::IProductService& identity = *product.GetProductService();
  // Compared as interface pointers, because with several bases the interface part may lie at
  // another address than the object.
  EXPECT_EQ(static_cast<const services::IProductService*>(&product), &identity);
  EXPECT_EQ(L"Quillet", identity.GetProductName());
  EXPECT_EQ(12, identity.GetMajorVersion());
  EXPECT_EQ(5, identity.GetCombinedVersionNumber());
  EXPECT_EQ(0, identity.GetMinorVersion());
  EXPECT_EQ(0, identity.GetThirdVersionNumber());
  EXPECT_EQ(5, identity.GetFourthVersionNumber());
  // ProductService does not override these, so the null service's values show through, even a
  // version text that differs from the numbers above.
  EXPECT_EQ(L"DorvaneUK", identity.GetCompanyKey());
  EXPECT_EQ(L"0.0.0.0", identity.GetFullVersionText());
  EXPECT_FALSE(identity.IsBeta());
  EXPECT_FALSE(identity.IsTools());
}

TEST(ProductService, NamesTheLogsFolderThatOutlivesIt) {
  TemporaryFolder data;
  ScopedEnvironment environment;
  // Moves the data root into the temporary folder, where the expected path below begins.
  environment.Set("XDG_DATA_HOME", data.Native());
  environment.Unset("FEEDWELL_COMMON_APPDATA");
  FilePath logs;
  {
    ProductService product;
    services::SetProductServiceProvider(&product);
    EXPECT_EQ(product.GetProductService(), services::GetProductService());
    logs = utGetLogsFolder();
  }
  EXPECT_EQ(services::detail::GetNullProductService(), services::GetProductService())
      << "the provider is cleared when the product service ends";
  EXPECT_EQ(data.Native() + "/Dorvane/Quillet/V12.0/Logs", logs.ToUtf8());
  EXPECT_TRUE(boost::filesystem::is_directory(logs.ToUtf8()));
  // Asked again with the provider already cleared, and still the same path.
  EXPECT_EQ(logs.ToUtf8(), utGetLogsFolder().ToUtf8()) << "the folder keeps the identity it was named under";
}

}  // namespace
