#pragma once
// A certificate authority made for the test, trusted as the only root through SSL_CERT_FILE and
// SSL_CERT_DIR for the object's lifetime, with a server certificate for "localhost".

#include "testing/ScopedEnvironment.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestCertificates.h"

class TlsTestEnvironment {
 public:
  TlsTestEnvironment();

  const TemporaryFolder& Folder() const { return folder_; }
  TestCertificateAuthority& Authority() { return authority_; }
  const ServerCertificate& Localhost() const { return localhost_; }

 private:
  TemporaryFolder folder_;
  TestCertificateAuthority authority_;
  ServerCertificate localhost_;
  ScopedEnvironment environment_;
};
