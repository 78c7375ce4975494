/*
 * Builds a throwaway certificate authority once in initTestCase. It consists of a root, an
 * unrelated root, an intermediate authority and many leaf certificates that each differ from a
 * good publisher certificate in one property. initTestCase also writes the anchor files into dir_,
 * which every row shares. Each verify_data row names a signer key in ids_, the certificates
 * carried in the signature, how the checked file and the signature file are altered, and which
 * anchor file SORVANE_UPDATE_CA points at. verify signs content_, writes both files into a folder
 * of its own and calls verify_code_signature. It expects either a pass with an empty reason or a
 * failure whose reason contains the row's text. cleanup unsets the variable after every row, so an
 * empty anchors column really means the variable is unset.
 */
#include "common/constants.h"
#include "platform/codesign.h"
#include "support/testenv.h"
#include "testpki.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

// The signature check of downloaded updates, against a certificate authority made for this run.
class TestSelfUpdateCodesign : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Keyed by the names that verify_data uses for signer and carried, so every name in a row must
    // be a key here. verify only checks the signer key with contains, so a misspelt carried name
    // would add a default-constructed identity.
    QMap<QString, TestIdentity> ids_;
    // Filled once in initTestCase. Every signature is made over these unaltered bytes, so any
    // change verify makes to the written file must fail the digest.
    QByteArray content_;

    // Opens with WriteOnly, which truncates an existing file. The test fails if the file cannot be
    // opened or fewer bytes than data.size() are written.
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), data.size());
    }

private slots:
    // Runs once before all rows, so the identities, the anchor files and content_ are built a
    // single time for the whole data table.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The good name: each variant further down is derived from these exact bytes, and verify
        // passes the same constant as the expected publisher.
        const QByteArray publisher = UPDATE_PUBLISHER_NAME;
        const TestIdentity root = testpki::make_root("Sorvane Test Root");
        // Written only into both.pem, never into root.pem. Its leaf therefore chains to no anchor
        // in the rows that point at root.pem.
        const TestIdentity stranger_root = testpki::make_root("Stranger Root");
        TestCertOptions inter;
        inter.common_name = "Sorvane Test Intermediate";
        // Marks this certificate as an authority. The "other publisher" leaf has no such flag, and
        // it is used as an issuer below to test that case.
        inter.is_ca = true;
        const TestIdentity intermediate = testpki::issue(root, inter);

        // Sets only the common name and the extended key usage list, leaving every other option of
        // TestCertOptions at its default.
        auto leaf = [&](const TestIdentity& issuer, const QByteArray& cn, const QByteArray& eku) {
            TestCertOptions o;
            o.common_name = cn;
            o.extended_usage = eku;
            return testpki::issue(issuer, o);
        };
        ids_["root"] = root;
        ids_["intermediate"] = intermediate;
        ids_["publisher"] = leaf(root, publisher, "codeSigning");
        ids_["publisher under intermediate"] = leaf(intermediate, publisher, "codeSigning");
        ids_["publisher, code and server"] = leaf(root, publisher, "serverAuth,codeSigning");
        ids_["other publisher"] = leaf(root, "Other Software", "codeSigning");
        ids_["publisher from stranger root"] = leaf(stranger_root, publisher, "codeSigning");
        // An empty usage string; the matching row expects the check to fail on code signing rather
        // than on trust.
        ids_["no extended usage"] = leaf(root, publisher, "");
        ids_["server usage only"] = leaf(root, publisher, "serverAuth");
        // The anyExtendedKeyUsage value must not be taken as code signing, as the row "any
        // extended usage is not code signing" expects.
        ids_["any extended usage"] = leaf(root, publisher, "anyExtendedKeyUsage");
        // Reads ids_["other publisher"], so it must come after that entry is set. Its issuer is a
        // leaf without is_ca, which the row expects to be "not trusted" even when that leaf is
        // carried.
        ids_["publisher issued by a leaf"] = leaf(ids_["other publisher"], publisher, "codeSigning");
        ids_["name in other case"] = leaf(root, publisher.toLower(), "codeSigning");
        ids_["name with trailing blank"] = leaf(root, publisher + ' ', "codeSigning");
        ids_["name with suffix"] = leaf(root, publisher + " Ltd", "codeSigning");
        // The common name is the publisher bytes, then one NUL byte, then "x". The check must
        // compare the whole name and not stop at the NUL.
        ids_["name with NUL and more"] = leaf(root, publisher + QByteArray(1, '\0') + "x", "codeSigning");
        TestCertOptions expired;
        expired.common_name = publisher;
        expired.extended_usage = "codeSigning";
        // Both offsets are negative, so, as the "expired" row expects, the whole validity window
        // lies before the time of the run.
        expired.valid_from_days = -30;
        expired.valid_to_days = -1;
        ids_["expired"] = testpki::issue(root, expired);
        TestCertOptions org_only;
        // No common name is set here; the publisher appears only as the organization, which the
        // row expects to be refused as not naming one publisher.
        org_only.organization = publisher;
        org_only.extended_usage = "codeSigning";
        ids_["publisher only as organisation"] = testpki::issue(root, org_only);
        TestCertOptions two_names;
        two_names.common_name = publisher;
        // Gives the subject two common names, one of them matching. The row expects "one
        // publisher" rather than a pass on the first match.
        two_names.second_common_name = "Other Software";
        two_names.extended_usage = "codeSigning";
        ids_["two common names"] = testpki::issue(root, two_names);

        write(dir_.filePath("root.pem"), testpki::cert_pem(root));
        // The stranger root comes first, so the real root is only found if the check reads every
        // certificate in the file, not just the first.
        write(dir_.filePath("both.pem"), testpki::cert_pem(stranger_root) + testpki::cert_pem(root));
        // A readable file without any PEM certificate in it; the row expects "cannot be loaded"
        // rather than an empty trust list.
        write(dir_.filePath("not-pem.pem"), "this is no certificate\n");

        // Large enough that the check reads it in many pieces.
        content_.reserve(1 << 21);
        // A fixed seed makes the bytes the same on every run, so a failure can be repeated.
        quint32 x = 12345;
        // Stops at 2^21 + 17 = 2,097,169 bytes, 17 past a power of two, so the length is not a
        // round multiple of common buffer sizes.
        while (content_.size() < (1 << 21) + 17) {
            x = x * 1103515245u + 12345u;
            // Takes the top 8 bits of the new state as the next byte.
            content_.append(char(x >> 24));
        }
    }

    // Runs after every row. Without it, an anchor path set by one row would still be in force for
    // the "no extra anchors" row.
    void cleanup() { qunsetenv("SORVANE_UPDATE_CA"); }

    // The file and signature columns are mode words that verify turns into content. The anchors
    // column is a file name inside dir_, or empty for no variable. The reason column is a
    // substring that a failing check's reason must contain.
    void verify_data()
    {
        QTest::addColumn<QString>("signer");
        QTest::addColumn<QStringList>("carried");
        QTest::addColumn<QString>("file");      // what the checked file holds
        QTest::addColumn<QString>("signature"); // what the signature file holds
        QTest::addColumn<QString>("anchors");   // SORVANE_UPDATE_CA
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");

        const QStringList none;
        QTest::newRow("publisher signed") << "publisher" << none << "same" << "der" << "root.pem" << true << "";
        QTest::newRow("anchor among others") << "publisher" << none << "same" << "der" << "both.pem" << true << "";
        // The intermediate travels inside the signature, so a chain from the leaf to the anchored
        // root can be built. The same signer fails without it in the next group.
        QTest::newRow("through a carried intermediate") << "publisher under intermediate" << QStringList{"intermediate"}
                                                        << "same" << "der" << "root.pem" << true << "";
        QTest::newRow("code signing among other usages")
            << "publisher, code and server" << none << "same" << "der" << "root.pem" << true << "";

        // Trust.
        QTest::newRow("intermediate not carried") << "publisher under intermediate" << none << "same" << "der"
                                                  << "root.pem" << false << "not trusted";
        // The leaf's issuer is the stranger root, which root.pem does not hold.
        QTest::newRow("untrusted authority") << "publisher from stranger root" << none << "same" << "der"
                                             << "root.pem" << false << "not trusted";
        // With SORVANE_UPDATE_CA unset, the test root is not an anchor, so the signature is
        // refused on trust.
        QTest::newRow("no extra anchors") << "publisher" << none << "same" << "der" << "" << false << "not trusted";
        // A set but unreadable anchor path is its own failure, "cannot be loaded", not a fall back
        // to no extra anchors.
        QTest::newRow("anchors file missing") << "publisher" << none << "same" << "der" << "missing.pem" << false
                                              << "cannot be loaded";
        QTest::newRow("anchors file not PEM") << "publisher" << none << "same" << "der" << "not-pem.pem" << false
                                              << "cannot be loaded";
        // Chain, usage and name are all good here; only the validity window is in the past.
        QTest::newRow("expired certificate") << "expired" << none << "same" << "der" << "root.pem" << false
                                             << "expired";
        QTest::newRow("issued by a certificate that is no authority")
            << "publisher issued by a leaf" << QStringList{"other publisher"} << "same" << "der" << "root.pem"
            << false << "not trusted";

        // Usage.
        QTest::newRow("no extended key usage") << "no extended usage" << none << "same" << "der" << "root.pem"
                                               << false << "code signing";
        QTest::newRow("server usage only") << "server usage only" << none << "same" << "der" << "root.pem" << false
                                           << "code signing";
        QTest::newRow("any extended usage is not code signing")
            << "any extended usage" << none << "same" << "der" << "root.pem" << false << "code signing";
        // The root signs for itself; this must fail on code-signing usage, not pass as a trusted
        // anchor.
        QTest::newRow("signed by the authority itself") << "root" << none << "same" << "der" << "root.pem" << false
                                                        << "code signing";

        // Publisher name: exact, whole, one.
        QTest::newRow("other publisher") << "other publisher" << none << "same" << "der" << "root.pem" << false
                                         << "signed by \"Other Software\"";
        // The name comparison is case-sensitive: the lower-case variant fails.
        QTest::newRow("name in other case") << "name in other case" << none << "same" << "der" << "root.pem" << false
                                            << "signed by";
        QTest::newRow("name with trailing blank") << "name with trailing blank" << none << "same" << "der"
                                                  << "root.pem" << false << "signed by";
        QTest::newRow("name with suffix") << "name with suffix" << none << "same" << "der" << "root.pem" << false
                                          << "signed by";
        // The bytes before the NUL equal the publisher exactly, so only a whole-length comparison
        // refuses this name.
        QTest::newRow("name cut by NUL") << "name with NUL and more" << none << "same" << "der" << "root.pem" << false
                                         << "signed by";
        QTest::newRow("publisher only as organisation") << "publisher only as organisation" << none << "same"
                                                        << "der" << "root.pem" << false << "one publisher";
        QTest::newRow("two common names") << "two common names" << none << "same" << "der" << "root.pem" << false
                                          << "one publisher";

        // The file's bytes.
        QTest::newRow("byte appended") << "publisher" << none << "appended" << "der" << "root.pem" << false
                                       << "does not match";
        // The size is kept and one bit of the last byte is flipped (xor 1), so only the digest can
        // notice.
        QTest::newRow("last byte changed") << "publisher" << none << "changed" << "der" << "root.pem" << false
                                           << "does not match";
        QTest::newRow("last byte cut") << "publisher" << none << "cut" << "der" << "root.pem" << false
                                       << "does not match";
        // An empty file still has to fail on the digest rather than be accepted or reported as
        // unreadable.
        QTest::newRow("empty file") << "publisher" << none << "empty" << "der" << "root.pem" << false
                                    << "does not match";
        // The signature exists but the checked file is never written, which gives its own reason.
        QTest::newRow("file missing") << "publisher" << none << "missing" << "der" << "root.pem" << false
                                      << "downloaded file cannot be read";

        // The signature file.
        QTest::newRow("signature in PEM") << "publisher" << none << "same" << "pem" << "root.pem" << false
                                          << "signature cannot be read";
        // Bytes that are neither DER nor PEM.
        QTest::newRow("signature garbage") << "publisher" << none << "same" << "garbage" << "root.pem" << false
                                           << "signature cannot be read";
        // A zero-length signature file has its own reason, separate from "cannot be read".
        QTest::newRow("signature empty") << "publisher" << none << "same" << "empty" << "root.pem" << false
                                         << "signature file is empty";
        QTest::newRow("signature missing") << "publisher" << none << "same" << "missing" << "root.pem" << false
                                           << "signature cannot be read";
        // The signature is valid DER followed by MAX_SIGNATURE_BYTES zero bytes. It is therefore
        // past the limit whatever the DER size, and must be refused before parsing.
        QTest::newRow("signature too large") << "publisher" << none << "same" << "huge" << "root.pem" << false
                                             << "too large";
    }

    void verify()
    {
        QFETCH(QString, signer);
        QFETCH(QStringList, carried);
        QFETCH(QString, file);
        QFETCH(QString, signature);
        QFETCH(QString, anchors);
        QFETCH(bool, ok);
        QFETCH(QString, reason);

        // A fresh folder per row, so a file written by one row is never seen by a "missing" row.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QList<TestIdentity> extra;
        for (const QString& id : carried)
            extra.append(ids_.value(id));
        QVERIFY(ids_.contains(signer));
        // Always signs the unaltered content_ with the carried certificates. Every file and
        // signature mode below alters something else, so only that one thing can make the check
        // fail.
        const QByteArray der = testpki::sign(content_, ids_.value(signer), extra);

        // Starts from content_. For example, "cut" leaves 2,097,168 bytes and "appended" leaves
        // 2,097,170 bytes, both against the signed 2,097,169.
        QByteArray data = content_;
        if (file == "appended")
            data.append('\n');
        else if (file == "changed")
            data[data.size() - 1] = char(data.back() ^ 1);
        else if (file == "cut")
            data.chop(1);
        else if (file == "empty")
            data.clear();
        const QString file_path = work.filePath("sorvane_new.tmp");
        // For "missing", no file is written at file_path, but the path is still passed to the
        // check.
        if (file != "missing")
            write(file_path, data);

        QByteArray sig = der;
        // The pem mode signs again with the last argument true, for the row "signature in PEM".
        // The huge mode appends MAX_SIGNATURE_BYTES zeros to the real DER, so the total always
        // exceeds the limit.
        if (signature == "pem")
            sig = testpki::sign(content_, ids_.value(signer), extra, true);
        else if (signature == "garbage")
            sig = "MZ this is not a signature";
        else if (signature == "empty")
            sig.clear();
        else if (signature == "huge")
            sig = der + QByteArray(MAX_SIGNATURE_BYTES, '\0');
        const QString signature_path = work.filePath("sorvane_new.p7s");
        // For "missing", no signature file is written at signature_path.
        if (signature != "missing")
            write(signature_path, sig);

        // Empty anchors leave the variable unset, because cleanup removed any value from the row
        // before.
        if (!anchors.isEmpty())
            qputenv("SORVANE_UPDATE_CA", dir_.filePath(anchors).toUtf8());

        // The expected publisher is the same constant that the good certificates were issued with.
        const SignatureCheck check =
            verify_code_signature(file_path, signature_path, QString::fromUtf8(UPDATE_PUBLISHER_NAME));
        // The check's reason is printed on a mismatch, so a wrong refusal shows why it was
        // refused.
        QVERIFY2(check.ok == ok, qPrintable(check.reason));
        // A pass must carry no reason. A failure only needs to contain the row's text, so wording
        // around it may change.
        if (ok)
            QVERIFY(check.reason.isEmpty());
        else
            QVERIFY2(check.reason.contains(reason), qPrintable(check.reason));
    }
};

SORVANE_TEST_MAIN(TestSelfUpdateCodesign)
#include "test_selfupdate_codesign.moc"
