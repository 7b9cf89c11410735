#pragma once
// The system's trusted root certificates as an OpenSSL store: OpenSSL's default certificate file and
// folder, which SSL_CERT_FILE and SSL_CERT_DIR replace.

typedef struct x509_store_st X509_STORE;

namespace nut {

// A new store, owned by the caller; null when neither the file nor a folder holds a certificate.
X509_STORE* LoadSystemRootStore();

}  // namespace nut
