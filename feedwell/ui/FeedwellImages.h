#pragma once
// The program's pictures, compiled in. Each accessor decodes its picture on the first call into
// one process-wide bitmap and returns that bitmap from then on.

class wxBitmap;
class wxIconBundle;

const wxBitmap& GetLoadImage();      // 16 x 16, "Load Toolpath"
const wxBitmap& GetConsoleImage();   // 16 x 16, "Console"
const wxBitmap& GetSettingsImage();  // 16 x 16, "Settings..."
const wxBitmap& GetAboutImage();     // 16 x 16, "About..."
const wxBitmap& GetLogoImage();      // 300 x 44, top of the main window
const wxBitmap& GetBadgeImage();     // 121 x 36, below "ABORT!"
const wxBitmap& GetDialogImage();    // 48 x 48, About and licences dialogs
const wxBitmap& GetSplashImage();    // 308 x 93, the start-up splash (a 24-bit BMP)
// The window icon of every window, in 16, 32 and 48 pixels.
const wxIconBundle& GetAppIcons();
