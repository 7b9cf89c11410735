/*
 * Issues the localhost certificate from a new authority and makes that authority the sole trust
 * root: the empty folder hides the system's certificates.
 */
#include "testing/TlsTestEnvironment.h"

#include <boost/filesystem/operations.hpp>

TlsTestEnvironment::TlsTestEnvironment()
    : authority_(folder_.Path(), "trusted"), localhost_(authority_.Issue("localhost")) {
  const boost::filesystem::path noCertificates = folder_.Path() / "no-certificates";
  boost::filesystem::create_directories(noCertificates);
  environment_.Set("SSL_CERT_FILE", authority_.CertificateFile().string());
  environment_.Set("SSL_CERT_DIR", noCertificates.string());
}
