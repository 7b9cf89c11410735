#include "support/net/SystemRootStore.h"

#include <cstdio>
#include <memory>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "support/net/SslConnection.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TlsTestEnvironment.h"
#include "testing/TlsTestServer.h"

namespace nut {
namespace {

namespace fs = boost::filesystem;

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreFree>;

// The name under which OpenSSL's folder look-up finds the certificate: its subject hash and ".0".
std::string HashedName(const fs::path& certificateFile) {
  FILE* stream = std::fopen(certificateFile.string().c_str(), "rb");
  X509* certificate = PEM_read_X509(stream, nullptr, nullptr, nullptr);
  std::fclose(stream);
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate));
  X509_free(certificate);
  return name;
}

class SystemRootStore : public ::testing::Test {
 protected:
  TlsTestEnvironment tls_;
  ScopedEnvironment environment_;
};

TEST_F(SystemRootStore, TheCertificateFileLoads) {
  const StorePtr store(LoadSystemRootStore());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 1);
}

TEST_F(SystemRootStore, NoCertificateGivesNoStore) {
  environment_.Set("SSL_CERT_FILE", tls_.Folder().WriteFile("empty.pem", "").string());
  EXPECT_EQ(LoadSystemRootStore(), nullptr);
  environment_.Set("SSL_CERT_FILE", (tls_.Folder().Path() / "missing.pem").string());
  environment_.Set("SSL_CERT_DIR", (tls_.Folder().Path() / "missing").string());
  EXPECT_EQ(LoadSystemRootStore(), nullptr);

  TlsTestServer server(tls_.Localhost(), TlsTestServer::Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
  SslConnection connection(64);
  EXPECT_FALSE(connection.Connect("localhost", server.Port(), 20)) << "nothing is trusted";
}

TEST_F(SystemRootStore, AHashedFolderAloneIsTrustedThroughTheConnection) {
  const fs::path folder = tls_.Folder().Path() / "hashed";
  fs::create_directories(folder);
  fs::copy_file(tls_.Authority().CertificateFile(), folder / HashedName(tls_.Authority().CertificateFile()));
  environment_.Set("SSL_CERT_FILE", (tls_.Folder().Path() / "missing.pem").string());
  environment_.Set("SSL_CERT_DIR", (tls_.Folder().Path() / "none").string() + ":" + folder.string());
  const StorePtr store(LoadSystemRootStore());
  EXPECT_NE(store, nullptr);

  TlsTestServer server(tls_.Localhost(), TlsTestServer::Behaviour::Answer, "HTTP/1.1 200 OK\r\n\r\n");
  SslConnection connection(64);
  EXPECT_TRUE(connection.Connect("localhost", server.Port(), 20)) << connection.GetErrorMessage();
}

}  // namespace
}  // namespace nut
