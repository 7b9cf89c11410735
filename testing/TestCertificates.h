#pragma once
// Certificates made fresh for a test run, so that no key is ever stored: a certificate authority and
// the server certificates it issues, written as PEM files into a folder.

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

struct ServerCertificate {
  boost::filesystem::path certificateFile;
  boost::filesystem::path keyFile;
};

class TestCertificateAuthority {
 public:
  // Creates the authority's key and self-signed certificate "<name>-ca.pem" in the folder.
  TestCertificateAuthority(const boost::filesystem::path& folder, const std::string& name);
  ~TestCertificateAuthority();

  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  // The authority's certificate, to be trusted through SSL_CERT_FILE.
  const boost::filesystem::path& CertificateFile() const { return certificateFile_; }
  // A server certificate for one DNS name (its only subject alternative name), valid for a day.
  ServerCertificate Issue(const std::string& dnsName);

 private:
  struct Keys;
  boost::filesystem::path folder_;
  std::string name_;
  boost::filesystem::path certificateFile_;
  std::unique_ptr<Keys> keys_;
  long serial_ = 1;
};
