/*
 * Decodes the pictures compiled into the program and keeps each for the life of the process. The
 * accessors come from one macro, which passes the embedded bytes through Decode on the first call;
 * the icon bundle is built the same way from three sizes. Callers get references to shared objects
 * and must not free them.
 */
#include "feedwell/ui/FeedwellImages.h"

#include <cstddef>

#include <wx/bitmap.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "platform/resources/EmbeddedFile.h"

EMBEDDED_RESOURCE_FILE(load_png)
EMBEDDED_RESOURCE_FILE(console_png)
EMBEDDED_RESOURCE_FILE(settings_png)
EMBEDDED_RESOURCE_FILE(about_png)
EMBEDDED_RESOURCE_FILE(logo_png)
EMBEDDED_RESOURCE_FILE(badge_png)
EMBEDDED_RESOURCE_FILE(dialog_png)
EMBEDDED_RESOURCE_FILE(splash_bmp)
EMBEDDED_RESOURCE_FILE(appicon16_png)
EMBEDDED_RESOURCE_FILE(appicon32_png)
EMBEDDED_RESOURCE_FILE(appicon48_png)

namespace {

// Gives an invalid image when the bytes don't match the type. Only PNG needs a handler added,
// since wxWidgets registers its BMP handler itself; wxImage then owns the added one.
wxImage Decode(const unsigned char* data, std::size_t size, wxBitmapType type) {
  // The application registers every handler at start-up; a test or a tool may not have.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The stream reads the embedded array in place, and the image is fully decoded before the stream
  // goes.
  wxMemoryInputStream stream(data, size);
  return wxImage(stream, type);
}

// The bitmap is a local static, so nothing is decoded before the first call, which must come once
// the GUI is up. For load_png the macro reads embedded::load_png and embedded::load_png_size.
#define FEEDWELL_IMAGE(function, name, type)                                                  \
  const wxBitmap& function() {                                                               \
    static const wxBitmap bitmap(Decode(embedded::name, embedded::name##_size, type));       \
    return bitmap;                                                                           \
  }

}  // namespace

// Expanded outside the unnamed namespace, so that the functions link with their declarations in
// the header.
FEEDWELL_IMAGE(GetLoadImage, load_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetConsoleImage, console_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetSettingsImage, settings_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetAboutImage, about_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetLogoImage, logo_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetBadgeImage, badge_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetDialogImage, dialog_png, wxBITMAP_TYPE_PNG)
FEEDWELL_IMAGE(GetSplashImage, splash_bmp, wxBITMAP_TYPE_BMP)

const wxIconBundle& GetAppIcons() {
  static const wxIconBundle icons = [] {
    wxIconBundle bundle;
    const struct {
      const unsigned char* data;
      std::size_t size;
    } sizes[] = {{embedded::appicon16_png, embedded::appicon16_png_size},
                 {embedded::appicon32_png, embedded::appicon32_png_size},
                 {embedded::appicon48_png, embedded::appicon48_png_size}};
    for (const auto& icon : sizes) {
      wxIcon one;
      one.CopyFromBitmap(wxBitmap(Decode(icon.data, icon.size, wxBITMAP_TYPE_PNG)));
      bundle.AddIcon(one);
    }
    return bundle;
  }();
  return icons;
}
