#pragma once
// Finds Feedwell's help for the installed design product: the page on the makers' documentation
// server when the server has it, otherwise the page in the product's local help files.
// The look-up blocks for as long as the server takes (two steps of at most 3 seconds each), so a
// window runs it off its GUI thread, for example through StartHelpLocationLookup.

#include <future>
#include <string>

#include "feedwell/core/help/InstalledProduct.h"
#include "support/path/FilePath.h"

// The online page's address, else the local file's path (not checked on disk), else empty when no
// design product is installed. Never throws.
std::wstring GetHelpLocation();

// Runs GetHelpLocation on a thread of its own; the window takes the result on its GUI thread.
std::future<std::wstring> StartHelpLocationLookup();

// "https://<server>/docs/V<major>.<minor>/<product>/<LANGUAGE>/<page>" when the documentation server
// answers that address with 200; empty otherwise. Redirections are not followed.
std::wstring GetOnlineHelpUrl(const std::string& page, const InstalledProduct& product);

// install folder / "Language" / language / "Help" / "Docs" / page: the help of version 9 products.
FilePath BuildHelpPathV9(const FilePath& installFolder, const std::string& language, const std::string& page);
// install folder / "Language" / language / page.
FilePath BuildHelpPath(const FilePath& installFolder, const std::string& language, const std::string& page);
