// Folder paths are process-wide and kept once computed: each case's FolderWorld forgets them.
#include "foundation/folders/utDocumentsFolders.h"

#include <fstream>

#include <gtest/gtest.h>

#include "foundation/folders/tests/FolderWorld.h"
#include "foundation/folders/utAppDataFolders.h"

namespace {

FilePath Files(const FolderWorld& world) { return world.Documents() / FilePath("Dorvane Files"); }

TEST(DocumentsFolders, VersionedFoldersOfAMinorRelease) {
  FolderWorld world;
  world.product.minor = 3;
  const FilePath files = Files(world);
  // The getter looks for Templates/Quillet V12.0 and keeps no empty result, so it can find the
  // folder made further down.
  EXPECT_TRUE(utGetTemplatesFolder().IsEmpty()) << "nothing there yet";
  EXPECT_TRUE(utCreateDocumentsFolders());
  for (const char* created :
       {"Material Images", "Gadgets/Quillet V12.3", "Config/Quillet V12.0", "Sculpting Brushes"}) {
    EXPECT_TRUE(FolderWorld::IsFolder(files / FilePath(created))) << created;
  }
  // Creation uses mode 1 for Config, which turns minor 3 into 0, and mode 0 for Gadgets, which
  // keeps it.
  EXPECT_FALSE((files / FilePath("Config/Quillet V12.3")).Exists());

  FolderWorld::Make(files / FilePath("Templates/Quillet V12.0"));
  // The Config getter asks with mode 0 and so needs the V12.3 folder, which the creation above did
  // not make.
  FolderWorld::Make(files / FilePath("Config/Quillet V12.3"));
  EXPECT_EQ(utGetAppDataFolder().GetFileName(), "V12.3");
  EXPECT_EQ(utGetTemplatesFolder().ToUtf8(), (files / FilePath("Templates/Quillet V12.0")).ToUtf8())
      << "asked again once it exists";
  EXPECT_EQ(utGetDocumentsConfigFolder().ToUtf8(),
            (files / FilePath("Config/Quillet V12.3")).ToUtf8());
  EXPECT_EQ(utGetDocumentsGadgetsFolder().ToUtf8(),
            (files / FilePath("Gadgets/Quillet V12.3")).ToUtf8());
  EXPECT_EQ(utGetMaterialImagesFolder().ToUtf8(), (files / FilePath("Material Images")).ToUtf8());
}

TEST(DocumentsFolders, CreatingStopsAtTheFirstFolderThatCannotBeMade) {
  FolderWorld world;
  FolderWorld::Make(Files(world));
  // A plain file takes the place of the Gadgets folder. Material Images comes before it in the
  // order of creation and is made; Config comes after it and is never reached.
  std::ofstream((Files(world) / FilePath("Gadgets")).ToUtf8()).put('x');
  EXPECT_FALSE(utCreateDocumentsFolders());
  EXPECT_TRUE(FolderWorld::IsFolder(Files(world) / FilePath("Material Images")));
  EXPECT_FALSE((Files(world) / FilePath("Config")).Exists());
}

TEST(DocumentsFolders, QueriesWithAndWithoutAlways) {
  FolderWorld world;
  const FilePath expected = Files(world) / FilePath("Projects/Quillet V12.0");
  // A marker value shows whether a failed query writes to out.
  FilePath out("/untouched");
  EXPECT_FALSE(utGetDocumentsFolder(L"Projects", 0, 0, out, false));
  EXPECT_EQ(out.ToUtf8(), "/untouched");
  // With always set, out receives the path although the result is false: the result tells only
  // whether the folder is there.
  EXPECT_FALSE(utGetDocumentsFolder(L"Projects", 0, 0, out, true));
  EXPECT_EQ(out.ToUtf8(), expected.ToUtf8());
  EXPECT_FALSE(expected.Exists()) << "nothing is created";

  FolderWorld::Make(expected);
  // Cleared so that the check below cannot pass on the path left by the query before.
  out.Clear();
  EXPECT_TRUE(utGetDocumentsFolder(L"Projects", 0, 0, out, false));
  EXPECT_EQ(out.ToUtf8(), expected.ToUtf8());

  // Without a sub-folder and with noVersion set, both parts fall away and the files folder itself
  // is left; it exists as a parent of the Projects folder made above.
  EXPECT_TRUE(utGetDocumentsFolder(nullptr, 1, 0, out, false));
  EXPECT_EQ(out.ToUtf8(), Files(world).ToUtf8());
  EXPECT_FALSE(utGetNamedDocumentsFolder(L"Projects", L"Mine", 0, 0, out, true));
  EXPECT_EQ(out.ToUtf8(), (Files(world) / FilePath("Projects/Mine")).ToUtf8());

  const FilePath base = FolderWorld::Make(world.Below("base"));
  // An empty base fails even with always set, and no path is built.
  EXPECT_FALSE(utGetDocumentsFolderIn(FilePath(), L"Projects", 0, 0, out, true));
  EXPECT_FALSE(utGetNamedDocumentsFolderIn(base, L"Mine", 0, 0, L"Projects", out, true));
  EXPECT_EQ(out.ToUtf8(), (base / FilePath("Dorvane Files/Projects/Mine")).ToUtf8());
  EXPECT_FALSE(utGetPersonalDocumentsFolder(L"Projects", 0, 1, out, true));
  EXPECT_EQ(
      out.ToUtf8(),
      (world.PersonalDocuments() / FilePath("Dorvane Files/Projects/Quillet V12.0")).ToUtf8());
}

TEST(DocumentsFolders, RootOverride) {
  FolderWorld world;
  utSetDocumentsRoot(world.Below("missing"));
  // This call also fixes the Clipart path before the real override below.
  EXPECT_EQ(utGetClipartFolder().ToUtf8(), (Files(world) / FilePath("Clipart")).ToUtf8())
      << "a folder that does not exist is ignored";

  const FilePath root = FolderWorld::Make(world.Below("shared"));
  utSetDocumentsRoot(root);
  EXPECT_EQ(utGetTruvoFolder().ToUtf8(), (root / FilePath("Dorvane Files/Truvo")).ToUtf8());
  EXPECT_EQ(utGetSculptingBrushesFolder().ToUtf8(),
            (root / FilePath("Dorvane Files/Sculpting Brushes")).ToUtf8());
  EXPECT_EQ(utGetClipartFolder().ToUtf8(), (Files(world) / FilePath("Clipart")).ToUtf8())
      << "computed before the override and kept";
  // The Truvo getter gives its path without creating or looking for the folder.
  EXPECT_FALSE(utGetTruvoFolder().Exists());
}

TEST(DocumentsFolders, DefaultsFolderPerName) {
  FolderWorld world;
  const FilePath defaults = Files(world) / FilePath("Defaults");
  // The reference points into a map entry. Adding Toolpaths to the map leaves it valid, since
  // std::map does not move its entries.
  const FilePath& material = utGetDefaultsFolder(L"Material");
  EXPECT_EQ(material.ToUtf8(), (defaults / FilePath("Material")).ToUtf8());
  EXPECT_TRUE(FolderWorld::IsFolder(material));
  EXPECT_EQ(utGetDefaultsFolder(L"Toolpaths").ToUtf8(),
            (defaults / FilePath("Toolpaths")).ToUtf8());
  EXPECT_EQ(&utGetDefaultsFolder(L"Material"), &material);
  // The empty name falls back to the versioned product name in mode 1, so minor 4 still gives
  // V12.0.
  world.product.minor = 4;
  EXPECT_EQ(utGetDefaultsFolder(L"").ToUtf8(), (defaults / FilePath("Quillet V12.0")).ToUtf8());
  EXPECT_TRUE(FolderWorld::IsFolder(defaults / FilePath("Quillet V12.0")));

  const FilePath& alternative = utGetDefaultsFolderAlt(L"Material");
  EXPECT_EQ(alternative.ToUtf8(), material.ToUtf8());
  EXPECT_NE(&alternative, &material) << "a cache of its own";
}

TEST(DocumentsFolders, SampleAndMaterialImagesOnlyWhenThere) {
  FolderWorld world;
  // Empty results are not kept, so the same getters find the folders once they are made.
  EXPECT_TRUE(utGetSampleFilesFolder().IsEmpty());
  EXPECT_TRUE(utGetMaterialImagesFolder().IsEmpty());
  const FilePath samples = FolderWorld::Make(Files(world) / FilePath("Sample Files/Quillet V12.0"));
  const FilePath images = FolderWorld::Make(Files(world) / FilePath("Material Images"));
  EXPECT_EQ(utGetSampleFilesFolder().ToUtf8(), samples.ToUtf8());
  EXPECT_EQ(utGetMaterialImagesFolder().ToUtf8(), images.ToUtf8());
}

TEST(DocumentsFolders, TutorialSearch) {
  FolderWorld world;
  world.product.minor = 2;
  const FilePath personal = world.PersonalDocuments() / FilePath("Dorvane Files/Tutorial Files");
  const FilePath shared = Files(world) / FilePath("Tutorial Files");
  EXPECT_TRUE(utGetTutorialFilesFolder().IsEmpty());

  // In the personal documents a folder needs its Index.html; below the documents root none.
  FolderWorld::Make(personal / FilePath("Quillet V12.0"));
  // The personal V12.0 folder has no Index.html and is dropped. Below the documents root V12.0 is
  // tried first and is missing, so V12.2 is taken.
  FolderWorld::Make(shared / FilePath("Quillet V12.2"));
  EXPECT_EQ(utGetTutorialFilesFolder().ToUtf8(), (shared / FilePath("Quillet V12.2")).ToUtf8());
}

TEST(DocumentsFolders, TutorialInThePersonalDocumentsWins) {
  FolderWorld world;
  world.product.minor = 2;
  const FilePath personal = FolderWorld::Make(
      world.PersonalDocuments() / FilePath("Dorvane Files/Tutorial Files/Quillet V12.2"));
  std::ofstream((personal / FilePath("Index.html")).ToUtf8()).put('x');
  // This folder would be found below the documents root, but the search ends at the personal one,
  // which has its Index.html.
  FolderWorld::Make(Files(world) / FilePath("Tutorial Files/Quillet V12.0"));
  EXPECT_EQ(utGetTutorialFilesFolder().ToUtf8(), personal.ToUtf8());
}

}  // namespace
