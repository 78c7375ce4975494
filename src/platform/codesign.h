#pragma once

#include <QString>
#include <QtGlobal>

// A signature is a few kilobytes; a larger file is refused unread.
inline constexpr qint64 MAX_SIGNATURE_BYTES = 1 << 20;

// Outcome of checking a downloaded file's code signature.
struct SignatureCheck
{
    bool ok = false;
    QString reason; // why the file was refused; empty when ok
};

// Checks `file_path` against the detached DER CMS (PKCS#7) signature in `signature_path`: the
// signature must cover the file's bytes, its one signer must chain to a trusted authority (the
// system's store plus the PEM anchors named by SORVANE_UPDATE_CA), allow code signing, and bear
// exactly `publisher` as its subject common name. Revocation is not checked. Any thread.
SignatureCheck verify_code_signature(const QString& file_path, const QString& signature_path,
                                     const QString& publisher);
