/*
 * Checks the pictures built into the program: the sizes of the decoded bitmaps and icons, and the
 * raw header of the embedded splash file.
 */
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

#include "feedwell/ui/FeedwellImages.h"
#include "platform/resources/EmbeddedFile.h"

EMBEDDED_RESOURCE_FILE(splash_bmp)

TEST(FeedwellImages, EachPictureHasItsRoleSize) {
  const struct {
    const char* name;
    const wxBitmap& (*get)();
    int width, height;
  } cases[] = {{"load", GetLoadImage, 16, 16},         {"console", GetConsoleImage, 16, 16},
               {"settings", GetSettingsImage, 16, 16}, {"about", GetAboutImage, 16, 16},
               {"logo", GetLogoImage, 300, 44},        {"badge", GetBadgeImage, 121, 36},
               {"dialog", GetDialogImage, 48, 48},     {"splash", GetSplashImage, 308, 93}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const wxBitmap& bitmap = c.get();
    // ASSERT leaves the test here, because an invalid bitmap has no size to compare.
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(c.width, bitmap.GetWidth());
    EXPECT_EQ(c.height, bitmap.GetHeight());
    EXPECT_EQ(&bitmap, &c.get()) << "decoded once, the same bitmap on every call";
  }
}

TEST(FeedwellImages, SplashIsAnUncompressed24BitBitmapFile) {
  // The size follows from the picture: 308 pixels of 3 bytes make rows of 924 bytes, a multiple of
  // 4 that needs no padding; 93 rows are 85932 bytes, and 54 bytes of headers give 85986.
  ASSERT_EQ(85986u, embedded::splash_bmp_size);
  const unsigned char* file = embedded::splash_bmp;
  // BMP numbers are little-endian; putting them together byte by byte works at any alignment and
  // on any host.
  auto u32 = [file](int at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24; };
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  EXPECT_EQ(85986u, static_cast<unsigned>(u32(2)));
  EXPECT_EQ(308, u32(18));
  EXPECT_EQ(93, u32(22));
  EXPECT_EQ(24, file[28] | file[29] << 8);
  EXPECT_EQ(0, u32(30)) << "no compression";
}

TEST(FeedwellImages, AppIconsComeInThreeSizes) {
  const wxIconBundle& icons = GetAppIcons();
  ASSERT_EQ(3u, icons.GetIconCount());
  // Without FALLBACK_NONE the bundle could hand out another size, and a missing icon would go
  // unnoticed.
  for (int size : {16, 32, 48}) EXPECT_TRUE(icons.GetIcon(size, wxIconBundle::FALLBACK_NONE).IsOk()) << size;
}
