/*
 * Turns the installed product into the address of its help page. GetHelpLocation detects the
 * product, picks the page by major version and builds the local path first, then lets
 * GetOnlineHelpUrl ask the server, whose address wins when it is not empty. A failed connection or
 * an answer other than 200 comes back as an empty string, which selects the local path.
 * StartHelpLocationLookup wraps the whole chain in a future.
 */
#include "feedwell/core/help/HelpLookup.h"

#include <exception>

#include "feedwell/core/help/HelpServer.h"
#include "feedwell/core/help/ProductDetection.h"
#include "support/net/HttpRequest.h"
#include "support/net/HttpResponse.h"
#include "support/net/SslConnection.h"
#include "support/text/StringHelpers.h"
#include "support/text/TextConversions.h"

namespace {

const char kVersion9Page[] = "Help/Reference Manual/Feedwell/Feedwell.html";
const char kPage[] = "Help/form/feedwell/index.html";
const std::int64_t kTimeLimitSeconds = 3;
// Only the status line matters, so the look-up keeps no more of an answer than this.
const std::size_t kResponseLimitKiB = 64;

}  // namespace

std::wstring GetHelpLocation() {
  try {
    const InstalledProduct product = DetectInstalledProduct();
    // The empty name marks no product, and no server is asked then.
    if (product.productName.empty()) return {};
    const std::string language = AsciiUpperCopy(product.language);
    const bool version9 = product.majorVersion == 9;
    const std::string page = version9 ? kVersion9Page : kPage;
    const FilePath local = version9 ? BuildHelpPathV9(product.installFolder, language, page)
                                    : BuildHelpPath(product.installFolder, language, page);
    const std::wstring url = GetOnlineHelpUrl(page, product);
    return url.empty() ? local.ToWString() : url;
  } catch (const std::exception&) {
    return {};
  }
}

// A future from std::async waits in its destructor, so a caller that drops it still blocks until
// the look-up ends.
std::future<std::wstring> StartHelpLocationLookup() {
  return std::async(std::launch::async, GetHelpLocation);
}

std::wstring GetOnlineHelpUrl(const std::string& page, const InstalledProduct& product) {
  const HelpServer server = GetHelpServer();
  // Every segment is encoded, so that no text from the product's files can add segments or split
  // the request.
  const std::string path = "/docs/V" + std::to_string(product.majorVersion) + "." +
                           std::to_string(product.minorVersion) + "/" +
                           nut::UrlEncode(product.productName, true, true) + "/" +
                           nut::UrlEncode(AsciiUpperCopy(product.language), true, true) + "/" +
                           nut::UrlEncode(page, false, false);
  const std::string request = nut::BuildGetRequest(server.Authority(), path, {});
  if (request.empty()) return {};
  try {
    nut::SslConnection connection(kResponseLimitKiB);
    if (!connection.Connect(server.host, server.port, kTimeLimitSeconds)) return {};
    connection.SendRequest(request, kTimeLimitSeconds);
    int status = 0;
    // A 301 or 404 parses but is not 200, so it ends here like an unreadable status line.
    if (!nut::ParseStatusLine(connection.GetResponse(), status) || status != 200) return {};
  } catch (const std::exception&) {
    return {};
  }
  // Authority names the port only when it is not 443, for the request's Host and this address
  // alike.
  return Utf8ToWide("https://" + server.Authority() + path);
}

// The version 9 page starts with Help itself, so the path reads
// Language/ENU/Help/Docs/Help/Reference Manual and on.
FilePath BuildHelpPathV9(const FilePath& installFolder, const std::string& language, const std::string& page) {
  FilePath path = installFolder;
  path.AppendParts(std::string("Language"), language, std::string("Help"), std::string("Docs"), page);
  return path;
}

FilePath BuildHelpPath(const FilePath& installFolder, const std::string& language, const std::string& page) {
  FilePath path = installFolder;
  path.AppendParts(std::string("Language"), language, page);
  return path;
}
