/*
 * Checks a downloaded file against a detached DER CMS signature with OpenSSL, in this order: both
 * files are opened and the signature's size is checked, the signature is parsed, the trusted store
 * is built, and the digest is matched against the file. The single signer's chain, code-signing
 * usage and common name are then checked. The unique_ptr aliases free every OpenSSL object on each
 * early return, and each refusal carries a reason, often with the queued OpenSSL errors appended.
 */
#include "platform/codesign.h"

#include <memory>

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

// A deleter that calls the given OpenSSL free function, so each alias below frees its object with
// the matching call.
template <auto Free>
struct Freer
{
    template <class T>
    void operator()(T* p) const
    {
        Free(p);
    }
};
using BioPtr = std::unique_ptr<BIO, Freer<BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Freer<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Freer<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX_free>>;

// Frees the stack and every certificate on it, for stacks whose certificates come with their own
// references, as CMS_get1_certs returns them.
struct OwnedCertsFree
{
    void operator()(STACK_OF(X509) * certs) const { sk_X509_pop_free(certs, X509_free); }
};
using OwnedCerts = std::unique_ptr<STACK_OF(X509), OwnedCertsFree>;

// Frees only the stack: the certificates on a CMS_get0_signers stack stay owned by the CMS object.
struct BorrowedCertsFree
{
    void operator()(STACK_OF(X509) * certs) const { sk_X509_free(certs); }
};
using BorrowedCerts = std::unique_ptr<STACK_OF(X509), BorrowedCertsFree>;

SignatureCheck refuse(const QString& reason)
{
    return {false, reason};
}

// The errors OpenSSL queued on this thread, as one line; the queue is left empty.
QString openssl_errors()
{
    QStringList parts;
    const char* data = nullptr;
    int flags = 0;
    while (const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
        const char* reason = ERR_reason_error_string(code);
        // A library reason string is used first; a system error's reason is an errno value that Qt
        // turns into text; otherwise the raw code is shown in hexadecimal.
        QString part = reason                  ? QString::fromUtf8(reason)
                       : ERR_SYSTEM_ERROR(code) ? qt_error_string(ERR_GET_REASON(code))
                                                : QStringLiteral("error %1").arg(code, 0, 16);
        if ((flags & ERR_TXT_STRING) && data && *data)
            part += QStringLiteral(" (%1)").arg(QString::fromUtf8(data));
        parts << part;
    }
    parts.removeDuplicates();
    return parts.isEmpty() ? QStringLiteral("unknown error") : parts.join(QStringLiteral("; "));
}

// The subject's single common name as encoded (UTF-8), or a null array when there is none or
// more than one. Kept as bytes so that an embedded NUL or invalid UTF-8 can never match a name.
QByteArray single_common_name(X509* cert)
{
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    // The second search starts after the first match, so finding another common name means the
    // subject has two or more, and none is returned.
    if (at < 0 || X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0)
        return QByteArray();
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (length < 0)
        return QByteArray();
    QByteArray name(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return name;
}

StorePtr trusted_store(QString* error)
{
    StorePtr store(X509_STORE_new());
    if (!store || !X509_STORE_set_default_paths(store.get())) {
        *error = QStringLiteral("The trusted authorities cannot be loaded: %1").arg(openssl_errors());
        return nullptr;
    }
    const QByteArray extra = qgetenv("SORVANE_UPDATE_CA");
    // An unset or empty SORVANE_UPDATE_CA adds nothing; a named file that cannot be loaded refuses
    // the whole check rather than falling back to the system store alone.
    if (!extra.isEmpty() && !X509_STORE_load_file(store.get(), extra.constData())) {
        *error = QStringLiteral("The trusted authorities cannot be loaded from %1: %2")
                     .arg(QString::fromLocal8Bit(extra), openssl_errors());
        return nullptr;
    }
    return store;
}

} // namespace

SignatureCheck verify_code_signature(const QString& file_path, const QString& signature_path,
                                     const QString& publisher)
{
    // Cleared first so that openssl_errors reports only failures from this check, not entries
    // queued earlier on the thread.
    ERR_clear_error();

    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("The downloaded file cannot be read: %1").arg(file.errorString()));
    QFile signature_file(signature_path);
    if (!signature_file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("The signature cannot be read: %1").arg(signature_file.errorString()));
    if (signature_file.size() == 0)
        return refuse(QStringLiteral("The signature file is empty"));
    if (signature_file.size() > MAX_SIGNATURE_BYTES)
        return refuse(QStringLiteral("The signature file is too large to be a signature"));

    // BIO_NOCLOSE leaves the descriptor to the QFile, which is declared earlier and so closes it
    // only after the BIO has been freed.
    BioPtr signature_bio(BIO_new_fd(signature_file.handle(), BIO_NOCLOSE));
    CmsPtr cms(signature_bio ? d2i_CMS_bio(signature_bio.get(), nullptr) : nullptr);
    if (!cms)
        return refuse(QStringLiteral("The signature cannot be read: %1").arg(openssl_errors()));

    QString error;
    StorePtr store = trusted_store(&error);
    if (!store)
        return refuse(error);

    // The file's bytes go through the digest in small reads; the file is never held whole.
    BioPtr content(BIO_new_fd(file.handle(), BIO_NOCLOSE));
    // CMS_BINARY hashes the bytes exactly as read, with no line-ending translation, and
    // CMS_NO_SIGNER_CERT_VERIFY limits this call to matching the digest and signature, leaving the
    // signer's certificate to the checks that follow.
    if (!content
        || !CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr,
                       CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY)) {
        return refuse(QStringLiteral("The signature does not match the file: %1").arg(openssl_errors()));
    }

    // Borrowed: the signer certificate stays owned by the CMS object, which outlives every use of
    // signer below.
    BorrowedCerts signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return refuse(QStringLiteral("The signature must have exactly one signer"));
    X509* signer = sk_X509_value(signers.get(), 0);

    // Chain building and certificate checks are done here rather than inside CMS_verify,
    // whose built-in purpose is e-mail signing; the code-signing usage is checked below.
    OwnedCerts carried(CMS_get1_certs(cms.get()));
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    // The certificates carried inside the signature serve only as untrusted intermediates; the
    // chain must end at an authority in the store.
    if (!ctx || !X509_STORE_CTX_init(ctx.get(), store.get(), signer, carried.get()))
        return refuse(QStringLiteral("The signer's certificate cannot be checked: %1").arg(openssl_errors()));
    if (X509_verify_cert(ctx.get()) != 1) {
        return refuse(QStringLiteral("The signer's certificate is not trusted: %1")
                          .arg(QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())))));
    }
    // Emptied again after a successful chain check, so nothing that check queued stays on the
    // thread's error queue.
    ERR_clear_error();

    // A certificate with no extended key usage list is refused here as well, rather than being
    // read as allowing every usage.
    const bool has_usage_list = X509_get_extension_flags(signer) & EXFLAG_XKUSAGE;
    if (!has_usage_list || !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
        return refuse(QStringLiteral("The signer's certificate does not allow code signing"));

    const QByteArray name = single_common_name(signer);
    if (name.isNull())
        return refuse(QStringLiteral("The signer's certificate does not name one publisher"));
    // Compared exactly as bytes, so a name that differs only in letter case, or in one byte of its
    // encoding, is refused.
    if (name != publisher.toUtf8()) {
        return refuse(QStringLiteral("The file is signed by \"%1\", not by \"%2\"")
                          .arg(QString::fromUtf8(name), publisher));
    }
    return {true, QString()};
}
