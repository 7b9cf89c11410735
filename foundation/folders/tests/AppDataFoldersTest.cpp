// Folder paths are process-wide and kept once computed: each case's FolderWorld forgets them.
#include "foundation/folders/utAppDataFolders.h"

#include <fstream>

#include <gtest/gtest.h>

#include "foundation/folders/tests/FolderWorld.h"
#include "support/path/KnownFolders.h"
#include "testing/ScopedEnvironment.h"

namespace {

TEST(AppDataFolders, LogsFolderOfTheRegisteredProduct) {
  FolderWorld world;
  const FilePath expected = world.AppData() / FilePath("Dorvane/Quillet/V12.0/Logs");
  EXPECT_FALSE(expected.Exists());
  const FilePath& logs = utGetLogsFolder();
  EXPECT_EQ(logs.ToUtf8(), expected.ToUtf8());
  EXPECT_TRUE(FolderWorld::IsFolder(logs)) << "created on the first call";
  // The getter returns a reference to the path inside its static cache, so both calls must give
  // the same address.
  EXPECT_EQ(&utGetLogsFolder(), &logs);

  // Kept: neither a cleared provider nor another machine-wide folder changes it.
  services::SetProductServiceProvider(nullptr);
  ScopedEnvironment elsewhere;
  elsewhere.Set("FEEDWELL_COMMON_APPDATA", world.Below("other").ToUtf8());
  EXPECT_EQ(utGetLogsFolder().ToUtf8(), expected.ToUtf8());
  // Computing the logs path also filled the application folder's own cache while the product was
  // registered, so this first direct call still gives the Quillet folder.
  EXPECT_EQ(utGetAppDataFolder().ToUtf8(), expected.GetParentUtf8());
}

TEST(AppDataFolders, NamedFoldersAndWhichAreCreated) {
  FolderWorld world;
  world.product.minor = 3;
  world.product.beta = true;
  // Minor 3 and the beta flag give V12.3 and then _Beta, and every getter in the table must start
  // from that folder.
  const FilePath app = world.AppData() / FilePath("Dorvane/Quillet/V12.3_Beta");
  struct Getter {
    const FilePath& (*get)();
    const char* relative;
    bool created;
  };
  const Getter getters[] = {
      {utGetLogsFolder, "Logs", true},
      {utGetBackupsFolder, "Backups", true},
      {utGetCrashFolder, "Crash", true},
      {utGetSculptingPresetsFolder, "SculptingPresets", true},
      {utGetBitmapTexturesFolder, "BitmapTextures", false},
      {utGetConfigFolder, "Config", false},
      {utGetGadgetsFolder, "Gadgets", false},
      {utGetMyPostPFolder, "My_PostP", false},
      {utGetToolDatabaseFolder, "ToolDatabase", false},
      {utGetToolpathDefaultsFolder, "ToolpathDefaults", false},
      {utGetVectorTexturesFolder, "VectorTextures", false},
      {utGetPostPDatabasePath, "PostP/postp.ppdb", false},
  };
  for (const Getter& getter : getters) {
    SCOPED_TRACE(getter.relative);
    const FilePath& path = getter.get();
    EXPECT_EQ(path.ToUtf8(), (app / FilePath(getter.relative)).ToUtf8());
    // The created flag holds for the state right after the first call, since a getter makes its
    // folder only while it computes the path.
    EXPECT_EQ(FolderWorld::IsFolder(path), getter.created);
  }
  // The database getter names a file and makes not even the folder that would hold it.
  EXPECT_FALSE((app / FilePath("PostP")).Exists());
  EXPECT_EQ(utGetFontsFolder().ToUtf8(), (utGetModuleFolder() / FilePath("Fonts")).ToUtf8());
  EXPECT_EQ(utGetModuleFolder().ToUtf8(), utGetModuleFileName().GetParent().GetParentUtf8());
}

TEST(AppDataFolders, ApplicationFolderQueries) {
  FolderWorld world;
  const FilePath app = world.AppData() / FilePath("Dorvane/Quillet/V12.0");
  EXPECT_EQ(utGetAppDataFolder().ToUtf8(), app.ToUtf8());
  EXPECT_FALSE(utAppDataFolderExists()) << "nothing is created by asking";
  // Asking only computes the path; this call makes the folder and its parents, which the next
  // query then sees.
  EXPECT_TRUE(utEnsureAppDataFolder());
  EXPECT_TRUE(utAppDataFolderExists());

  FilePath out;
  EXPECT_TRUE(utGetAppDataSubPath(L"Cache", out));
  EXPECT_EQ(out.ToUtf8(), (app / FilePath("Cache")).ToUtf8());
  // A null or empty name adds no part, so out is the application folder itself and the call still
  // succeeds.
  EXPECT_TRUE(utGetAppDataSubPath(nullptr, out));
  EXPECT_EQ(out.ToUtf8(), app.ToUtf8());
  EXPECT_TRUE(utGetAppDataSubPath(L"", out));
  EXPECT_EQ(out.ToUtf8(), app.ToUtf8());
}

TEST(AppDataFolders, EnsureFailsWhereNoFolderCanBeMade) {
  FolderWorld world;
  // The product folder would have to go below a plain file.
  const FilePath blocked = FolderWorld::Make(world.Below("blocked"));
  // The blocked folder itself exists, so the override is taken; only the first part below it, a
  // plain file named Dorvane, stops the creation.
  std::ofstream((blocked / FilePath("Dorvane")).ToUtf8()).put('x');
  utSetAppDataRoot(blocked);
  EXPECT_FALSE(utEnsureAppDataFolder());
  EXPECT_FALSE(utAppDataFolderExists());
  // The cache keeps any non-empty path, whether or not its folder could be made.
  EXPECT_EQ(utGetLogsFolder().ToUtf8(), (blocked / FilePath("Dorvane/Quillet/V12.0/Logs")).ToUtf8())
      << "the path is given even when the folder cannot be made";
  EXPECT_FALSE(utGetLogsFolder().Exists());
}

TEST(AppDataFolders, RootOverride) {
  FolderWorld world;
  utSetAppDataRoot(world.Below("missing"));
  EXPECT_EQ(utGetAppDataFolder().ToUtf8(),
            (world.AppData() / FilePath("Dorvane/Quillet/V12.0")).ToUtf8())
      << "a folder that does not exist is ignored";
}

TEST(AppDataFolders, RootOverrideBeforeTheFirstCall) {
  FolderWorld world;
  const FilePath root = FolderWorld::Make(world.Below("redirected"));
  // The override has to come before the first getter of this world, which would otherwise keep the
  // path below the standard root.
  utSetAppDataRoot(root);
  EXPECT_EQ(utGetLogsFolder().ToUtf8(), (root / FilePath("Dorvane/Quillet/V12.0/Logs")).ToUtf8());

  // A later override does not move what was computed.
  utSetAppDataRoot(world.AppData());
  EXPECT_EQ(utGetAppDataFolder().ToUtf8(), (root / FilePath("Dorvane/Quillet/V12.0")).ToUtf8());
}

TEST(AppDataFolders, TheNullIdentityIsNeverKept) {
  FolderWorld world(false);
  const FilePath nullApp = world.AppData() / FilePath("Dorvane/DorvaneUK/V0.0");
  EXPECT_EQ(services::GetProductService()->GetProductName(), L"DorvaneUK");
  EXPECT_EQ(utGetAppDataFolder().ToUtf8(), nullApp.ToUtf8());
  EXPECT_EQ(utGetLogsFolder().ToUtf8(), (nullApp / FilePath("Logs")).ToUtf8());

  // The product registers late: its own folders take over.
  services::SetProductServiceProvider(&world.product);
  const FilePath app = world.AppData() / FilePath("Dorvane/Quillet/V12.0");
  // Both paths were computed under the null identity and so not marked final; each getter computes
  // again and now keeps the Quillet path.
  EXPECT_EQ(utGetAppDataFolder().ToUtf8(), app.ToUtf8());
  EXPECT_EQ(utGetLogsFolder().ToUtf8(), (app / FilePath("Logs")).ToUtf8());
  EXPECT_TRUE(FolderWorld::IsFolder(utGetLogsFolder()));
  // The fonts folder does not depend on the product and is kept from the start.
  EXPECT_FALSE(utGetFontsFolder().IsEmpty());
}

TEST(AppDataFolders, ToolDatabaseFolderCanBeSet) {
  FolderWorld world;
  const FilePath standard = world.AppData() / FilePath("Dorvane/Quillet/V12.0/ToolDatabase");
  EXPECT_EQ(utGetToolDatabaseFolder().ToUtf8(), standard.ToUtf8());
  // Set marks the cache as final with this path as it stands, so the folder need not exist.
  utSetToolDatabaseFolder(L"/srv/tools");
  EXPECT_EQ(utGetToolDatabaseFolder().ToUtf8(), "/srv/tools");
  // An empty text resets the cache, and the next call computes the standard path again.
  utSetToolDatabaseFolder(L"");
  EXPECT_EQ(utGetToolDatabaseFolder().ToUtf8(), standard.ToUtf8());
  // Set again first, so that the null case has a path to drop.
  utSetToolDatabaseFolder(L"/srv/tools");
  utSetToolDatabaseFolder(nullptr);
  EXPECT_EQ(utGetToolDatabaseFolder().ToUtf8(), standard.ToUtf8());
}

}  // namespace
