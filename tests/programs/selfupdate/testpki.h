#pragma once

#include <memory>

#include <QByteArray>
#include <QList>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A certificate with its private key, made for one test run.
struct TestIdentity
{
    std::shared_ptr<X509> cert;
    std::shared_ptr<EVP_PKEY> key;
};

// What a made certificate says.
struct TestCertOptions
{
    QByteArray common_name;       // UTF-8, may hold a NUL; empty: no common name
    QByteArray second_common_name; // a second common name entry when not empty
    QByteArray organization;      // empty: none
    bool is_ca = false;
    QByteArray extended_usage;    // e.g. "codeSigning"; empty: no extended key usage at all
    int valid_from_days = -1;     // relative to now
    int valid_to_days = 365;
};

// A throwaway certificate authority world for signature tests, built with OpenSSL in memory.
namespace testpki {

// A self-signed authority.
TestIdentity make_root(const QByteArray& common_name);
// A certificate for `options`, signed by `issuer`.
TestIdentity issue(const TestIdentity& issuer, const TestCertOptions& options);
// The certificate in PEM form (a trust-anchor file holds one or more of these).
QByteArray cert_pem(const TestIdentity& identity);
// A detached CMS signature over `data` by `signer` in DER, carrying `extra` certificates
// besides the signer's; `pem` gives the PEM form instead.
QByteArray sign(const QByteArray& data, const TestIdentity& signer, const QList<TestIdentity>& extra = {},
                bool pem = false);

} // namespace testpki
