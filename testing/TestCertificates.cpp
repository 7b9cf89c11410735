/*
 * Builds P-256 keys and X.509 certificates in memory with OpenSSL and writes them out as PEM
 * files. The constructor makes a self-signed authority, whose key stays in keys_; Issue makes a
 * fresh key for a server and signs its certificate with the authority's. Both complete a
 * certificate from NewCertificate in the same order, issuer, extensions, signature, since the
 * signature covers what was filled in before it. Check turns a failure handed to it into
 * std::runtime_error.
 */
#include "testing/TestCertificates.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// The context gives OpenSSL the two certificates that values such as "hash" (from the subject's
// key) and "keyid" (from the issuer's identifier) are worked out from.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // X509_add_ext stores a copy, so the extension made here is still to be freed.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

CertificatePtr NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  CertificatePtr certificate(X509_new());
  Check(certificate != nullptr, "allocation");
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  // The validity starts an hour back, so a clock slightly behind still accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return certificate;
}

template <typename Write>
void WritePem(const boost::filesystem::path& file, Write write) {
  FILE* stream = std::fopen(file.string().c_str(), "wb");
  Check(stream != nullptr, "open file");
  const bool ok = write(stream);
  // fclose stands first so that the stream is closed even after a failed write; its own result
  // counts too, as buffered data may fail to reach the file only then.
  Check(std::fclose(stream) == 0 && ok, "write file");
}

}  // namespace

struct TestCertificateAuthority::Keys {
  KeyPtr key;
  CertificatePtr certificate;
};

TestCertificateAuthority::TestCertificateAuthority(const boost::filesystem::path& folder,
                                                   const std::string& name)
    : folder_(folder), name_(name), keys_(std::make_unique<Keys>()) {
  keys_->key = NewKey();
  keys_->certificate = NewCertificate(keys_->key.get(), name + " Test Authority", serial_++);
  X509* certificate = keys_->certificate.get();
  X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
  AddExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Issue's "keyid" extension copies this identifier from the authority, so it must be present
  // before a server certificate is made.
  AddExtension(certificate, certificate, NID_subject_key_identifier, "hash");
  Check(X509_sign(certificate, keys_->key.get(), EVP_sha256()) > 0, "sign authority");
  certificateFile_ = folder_ / (name_ + "-ca.pem");
  WritePem(certificateFile_, [&](FILE* stream) { return PEM_write_X509(stream, certificate) == 1; });
}

// Defaulted here, where Keys is complete, as unique_ptr needs for deleting it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

ServerCertificate TestCertificateAuthority::Issue(const std::string& dnsName) {
  const KeyPtr key = NewKey();
  const long serial = serial_++;
  const CertificatePtr certificate = NewCertificate(key.get(), dnsName, serial);
  X509* issuer = keys_->certificate.get();
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer));
  AddExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature");
  AddExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
  AddExtension(certificate.get(), issuer, NID_subject_alt_name, ("DNS:" + dnsName).c_str());
  AddExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid");
  Check(X509_sign(certificate.get(), keys_->key.get(), EVP_sha256()) > 0, "sign server");

  // The serial keeps repeated names apart: the authority took 1, so the first certificate for
  // "localhost" from an authority named "trusted" is "trusted-localhost-2.pem".
  const std::string stem = name_ + "-" + dnsName + "-" + std::to_string(serial);
  ServerCertificate files{folder_ / (stem + ".pem"), folder_ / (stem + "-key.pem")};
  WritePem(files.certificateFile,
           [&](FILE* stream) { return PEM_write_X509(stream, certificate.get()) == 1; });
  WritePem(files.keyFile, [&](FILE* stream) {
    return PEM_write_PrivateKey(stream, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return files;
}
