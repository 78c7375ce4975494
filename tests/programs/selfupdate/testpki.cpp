/*
 * Builds certificates and signatures in memory with OpenSSL. make_root and issue both go through
 * make, which creates a fresh P-256 key, sets the serial, validity, subject, issuer and
 * extensions, and then signs with the issuer's key, or with its own key when there is no issuer.
 * cert_pem and sign write into memory BIOs that drain copies out. Each failing step that passes
 * through check throws std::runtime_error naming that step.
 */
#include "testpki.h"

#include <atomic>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Shared by every certificate in the process and post-incremented, so the first certificate gets
// serial 1000, the next 1001, and no two certificates repeat even across threads.
std::atomic<long> next_serial{1000};

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

std::shared_ptr<EVP_PKEY> new_key()
{
    // Each identity gets its own key, which the shared pointer frees with EVP_PKEY_free.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Naming the issuer and the subject in the context lets extension values that refer to either
    // be built; no configuration database is attached.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

void add_name_entry(X509_NAME* name, int nid, const QByteArray& value)
{
    // The explicit size passes every byte, including an embedded NUL. Location -1 appends, and set
    // 0 gives each entry its own RDN, so a second common name becomes a separate entry.
    check(X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.constData()), value.size(), -1, 0),
          "name");
}

TestIdentity make(const TestIdentity* issuer, const TestCertOptions& o)
{
    TestIdentity out;
    out.key = new_key();
    out.cert = std::shared_ptr<X509>(X509_new(), X509_free);
    X509* x = out.cert.get();
    // Version value 2 means X.509 v3, which is required for the extensions added below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), next_serial++);
    // Offsets in days are converted to seconds from now. The default valid_from_days of -1 puts
    // notBefore 86400 seconds in the past.
    X509_gmtime_adj(X509_getm_notBefore(x), long(o.valid_from_days) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), long(o.valid_to_days) * 86400);
    X509_set_pubkey(x, out.key.get());
    X509_NAME* name = X509_get_subject_name(x);
    if (!o.organization.isEmpty())
        add_name_entry(name, NID_organizationName, o.organization);
    if (!o.common_name.isEmpty())
        add_name_entry(name, NID_commonName, o.common_name);
    if (!o.second_common_name.isEmpty())
        add_name_entry(name, NID_commonName, o.second_common_name);
    // Without an issuer the certificate is self-signed: its issuer name copies its own subject,
    // and it is signed with its own key.
    X509* issuer_cert = issuer ? issuer->cert.get() : x;
    X509_set_issuer_name(x, X509_get_subject_name(issuer_cert));
    // An authority may sign certificates and CRLs; other certificates get digital signatures only.
    // Both kinds are marked critical.
    if (o.is_ca) {
        add_extension(x, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(x, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(x, issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(x, issuer_cert, NID_key_usage, "critical,digitalSignature");
    }
    // The text is read as an OpenSSL configuration value, so "codeSigning" gives that extended
    // usage.
    if (!o.extended_usage.isEmpty())
        add_extension(x, issuer_cert, NID_ext_key_usage, o.extended_usage.constData());
    check(X509_sign(x, issuer ? issuer->key.get() : out.key.get(), EVP_sha256()) > 0, "sign certificate");
    return out;
}

QByteArray drain(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes are copied into the QByteArray, so the caller may free the BIO afterwards.
    return QByteArray(data, int(size));
}

} // namespace

namespace testpki {

TestIdentity make_root(const QByteArray& common_name)
{
    TestCertOptions o;
    o.common_name = common_name;
    o.is_ca = true;
    o.valid_to_days = 3650;
    return make(nullptr, o);
}

TestIdentity issue(const TestIdentity& issuer, const TestCertOptions& options)
{
    return make(&issuer, options);
}

QByteArray cert_pem(const TestIdentity& identity)
{
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, identity.cert.get());
    const QByteArray pem = drain(out);
    BIO_free(out);
    return pem;
}

QByteArray sign(const QByteArray& data, const TestIdentity& signer, const QList<TestIdentity>& extra, bool pem)
{
    BIO* in = BIO_new_mem_buf(data.constData(), int(data.size()));
    // The stack only borrows the certificates, so freeing it leaves them to the TestIdentity
    // shared pointers.
    STACK_OF(X509)* certs = sk_X509_new_null();
    for (const TestIdentity& id : extra)
        sk_X509_push(certs, id.cert.get());
    // CMS_BINARY signs the bytes exactly as given, with no text conversion. CMS_DETACHED leaves
    // the data out of the signature, so a verifier must be handed the data separately.
    CMS_ContentInfo* cms = CMS_sign(signer.cert.get(), signer.key.get(), certs, in, CMS_BINARY | CMS_DETACHED);
    sk_X509_free(certs);
    BIO_free(in);
    check(cms != nullptr, "sign data");
    BIO* out = BIO_new(BIO_s_mem());
    check((pem ? PEM_write_bio_CMS_stream(out, cms, nullptr, 0) : i2d_CMS_bio(out, cms)) == 1, "write signature");
    const QByteArray signature = drain(out);
    BIO_free(out);
    CMS_ContentInfo_free(cms);
    return signature;
}

} // namespace testpki
