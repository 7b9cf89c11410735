#include "support/net/SystemRootStore.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <openssl/err.h>
#include <openssl/x509.h>

namespace nut {
namespace {

// A folder entry named as OpenSSL's folder look-up finds certificates: eight hex digits, a dot and
// a number ("5ad8a5d6.0").
bool IsHashedCertificateName(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = name[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (i == 8 ? c != '.' : (i < 8 ? !hex : !(c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool HoldsHashedCertificate(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(directory)) {
    if (IsHashedCertificateName(entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(directory);
  return found;
}

// The folders are searched lazily, when a certificate is looked up, so they count when one of them
// holds a hashed name.
bool DefaultFoldersHoldCertificates() {
  const char* setting = std::getenv(X509_get_default_cert_dir_env());
  const std::string folders = setting ? setting : X509_get_default_cert_dir();
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start && HoldsHashedCertificate(folders.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

X509_STORE* LoadSystemRootStore() {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  const bool loaded = X509_STORE_set_default_paths(store) == 1;
  // A missing default file leaves errors in the queue that no later call should see.
  ERR_clear_error();
  if (loaded && (sk_X509_OBJECT_num(X509_STORE_get0_objects(store)) > 0 || DefaultFoldersHoldCertificates())) {
    return store;
  }
  X509_STORE_free(store);
  return nullptr;
}

}  // namespace nut
