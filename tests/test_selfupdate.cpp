/*
 * Runs the whole self-update end to end. A copy of the SELFUPDATE_HOST program is installed in its
 * own temporary folder and started with an address on a local HTTP server. SORVANE_UPDATE_CA
 * supplies the test root certificate, and SELFUPDATE_MARKER names a file whose args=, cwd= and
 * sid= lines exist only after the new version is started. Successful cases check that the program
 * was replaced, that the folder is left clean and which requests were made. Refused cases check
 * exit code 1, the reported reason and an unchanged program. initTestCase builds the certificates
 * and signatures once for every case.
 */
#include "common/constants.h"
#include "support/files.h"
#include "support/httpserver.h"
#include "support/testenv.h"
#include "testpki.h"
#include "updates/useragent.h"

#include <memory>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The whole self-update, run by a stand-in program copied into a folder of its own: it downloads
// a signed new version from the local server, hands over to the script and exits; the script
// must then put the new version in its place and start it.
class TestSelfUpdate : public QObject
{
    Q_OBJECT

    // One installed copy of the stand-in program.
    struct Install
    {
        // Owns the temporary tree; destroying the Install removes every file below it.
        QTemporaryDir root;
        QString folder; // the program folder
        QString exe;
        QString cwd; // where the program is started from
        // Present only once the new version has been started, so its absence proves nothing was
        // run.
        QString marker;
    };

    // One server for all cases; each case routes its own paths.
    TestHttpServer server_;
    QTemporaryDir pki_dir_;
    // The installed program as built, compared after refusals to prove it was not replaced.
    QByteArray host_bytes_;
    QByteArray new_bytes_;
    QMap<QString, QByteArray> signatures_; // of new_bytes_, by signer


    // Sorted names that include hidden and system entries, so a leftover download, script or dot
    // file shows up in comparisons.
    static QStringList entries(const QString& folder)
    {
        QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // A fresh copy of the stand-in program in a folder called `folder_name`.
    static std::unique_ptr<Install> install(const QString& folder_name)
    {
        // Returns nullptr when the temporary folder, either subfolder or the copy fails; callers
        // check this with QVERIFY.
        auto in = std::make_unique<Install>();
        if (!in->root.isValid())
            return nullptr;
        in->folder = QDir(in->root.path()).filePath(folder_name);
        in->exe = QDir(in->folder).filePath("sorvane");
        // A working folder apart from the program folder, so the test can check both that the new
        // version starts there and that nothing is written there.
        in->cwd = QDir(in->root.path()).filePath("cwd");
        in->marker = QDir(in->root.path()).filePath("marker.txt");
        if (!QDir().mkpath(in->folder) || !QDir().mkpath(in->cwd) || !QFile::copy(SELFUPDATE_HOST, in->exe))
            return nullptr;
        return in;
    }

    struct Outcome
    {
        int code = -1;
        QString out; // standard output: the reason of a failure
        QString err; // standard error, for the log of a failed check
    };

    // Runs the installed program against `url`: the updater alone ("updater"), or through the
    // update dialog ("dialog", "forced dialog"); under `wrapper` when given.
    Outcome run(const Install& in, const QString& url, const QString& mode, const QStringList& wrapper = {})
    {
        // Waits at most 60 s: a hang is killed and reported as code −1 with "did not end", and an
        // abnormal exit gives −2.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SORVANE_UPDATE_CA", pki_dir_.filePath("root.pem"));
        env.insert("SELFUPDATE_MARKER", in.marker);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(in.cwd);
        // The address is always the first argument; --dialog goes through the update dialog and
        // --forced adds the forced variant.
        QStringList args{url};
        if (mode != "updater")
            args << "--dialog";
        if (mode == "forced dialog")
            args << "--forced";
        // With a wrapper, its first item is started, and its remaining items, then the installed
        // program and its arguments, become that program's arguments.
        if (wrapper.isEmpty())
            p.start(in.exe, args);
        else
            p.start(wrapper.first(), wrapper.mid(1) + QStringList{in.exe} + args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString(), QStringLiteral("did not end")};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    void serve(const QString& path, const QByteArray& body, const QByteArray& signature)
    {
        HttpResponse file;
        file.body = body;
        server_.route(path, file);
        // The signature goes at path + ".p7s" only when one is given.
        if (!signature.isNull()) {
            HttpResponse sig;
            sig.body = signature;
            server_.route(path + ".p7s", sig);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pki_dir_.isValid());
        // Only this root is written to root.pem. The stranger root signs a leaf with the
        // publisher's name that must still be refused, and the other leaves differ only in name or
        // usage.
        const TestIdentity root = testpki::make_root("Sorvane Test Root");
        const TestIdentity stranger = testpki::make_root("Stranger Root");
        auto leaf = [](const TestIdentity& issuer, const QByteArray& cn, const QByteArray& eku) {
            TestCertOptions o;
            o.common_name = cn;
            o.extended_usage = eku;
            return testpki::issue(issuer, o);
        };
        QVERIFY(write_file(pki_dir_.filePath("root.pem"), testpki::cert_pem(root)));

        host_bytes_ = read_file(SELFUPDATE_HOST);
        QVERIFY(!host_bytes_.isEmpty());
        // The new version with trailing bytes, so its body spans many network reads.
        new_bytes_ = read_file(SELFUPDATE_NEW_VERSION);
        QVERIFY(!new_bytes_.isEmpty());
        for (int i = 0; i < 300000; ++i)
            new_bytes_.append(char(i * 7 + i / 251));

        signatures_["publisher"] = testpki::sign(new_bytes_, leaf(root, UPDATE_PUBLISHER_NAME, "codeSigning"));
        signatures_["other publisher"] = testpki::sign(new_bytes_, leaf(root, "Other Software", "codeSigning"));
        signatures_["untrusted authority"] =
            testpki::sign(new_bytes_, leaf(stranger, UPDATE_PUBLISHER_NAME, "codeSigning"));
        signatures_["no code signing"] = testpki::sign(new_bytes_, leaf(root, UPDATE_PUBLISHER_NAME, "serverAuth"));
    }

    // Successful handovers: through the dialog, forced, over a longer leftover download, in a
    // folder whose name is full of shell metacharacters and a newline, and after a redirect.
    void replaces_and_restarts_data()
    {
        QTest::addColumn<QString>("folder_name");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<bool>("stale_download");
        QTest::addColumn<QString>("mode");

        QTest::newRow("through the dialog") << "app" << false << false << "dialog";
        QTest::newRow("forced dialog") << "app" << false << false << "forced dialog";
        // A leftover twice the new size must be overwritten whole; writing only over its start
        // would leave extra bytes behind.
        QTest::newRow("longer leftover download is replaced whole") << "app" << false << true << "updater";
        // If any part of this name reached a shell unquoted, a file INJECTED would appear and the
        // folder checks below would fail.
        QTest::newRow("folder with blanks, quotes, dollar, backticks, newline")
            << "My App 'q' \"dq\" $HOME $(touch INJECTED) `touch INJECTED` ;|&\nnext" << false << false << "dialog";
        QTest::newRow("download redirected") << "app" << true << false << "updater";
    }

    void replaces_and_restarts()
    {
        QFETCH(QString, folder_name);
        QFETCH(bool, redirected);
        QFETCH(bool, stale_download);
        QFETCH(QString, mode);

        auto in = install(folder_name);
        QVERIFY(in);
        if (stale_download)
            QVERIFY(write_file(QDir(in->folder).filePath("sorvane_new.tmp"), QByteArray(new_bytes_.size() * 2, 'x')));
        serve("/files/sorvane-2", new_bytes_, signatures_["publisher"]);
        QString url = server_.url("/files/sorvane-2");
        if (redirected) {
            HttpResponse moved;
            moved.status = 302;
            moved.headers = {{"Location", server_.url("/files/sorvane-2").toUtf8()}};
            server_.route("/latest", moved);
            // The signature is served beside the requested address, at /latest.p7s, not beside the
            // redirect target.
            HttpResponse sig;
            sig.body = signatures_["publisher"];
            server_.route("/latest.p7s", sig);
            url = server_.url("/latest");
        }
        server_.clear_requests();

        const Outcome outcome = run(*in, url, mode);
        // The forced dialog has no Later button; otherwise Later is reported as disabled while
        // downloading.
        const QString later = mode == "forced dialog" ? "absent" : "0";
        const QString expected_out = mode == "updater" ? QString()
                                                       : "clicked: update=0 'Downloading update...' later=" + later
                                                             + "\ndialog: closed\n";
        QVERIFY2(outcome.code == 0 && outcome.out == expected_out, qPrintable(outcome.out + outcome.err));

        // The script waits for the old process, then moves and starts the new version.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(in->marker), 30000);
        QCOMPARE(read_file(in->exe), new_bytes_);
        const QStringList record = QString::fromUtf8(read_file(in->marker)).split('\n', Qt::SkipEmptyParts);
        // The new version is started with no arguments, from the original working folder.
        QCOMPARE(record.value(0), QStringLiteral("args=0"));
        QCOMPARE(record.value(1), "cwd=" + QDir(in->cwd).canonicalPath());
        // getsid(0) is the test's own session; the started program must be in another one.
        QVERIFY2(record.value(2) != QStringLiteral("sid=%1").arg(getsid(0)), "the script shares our session");

        // The script removes itself last; nothing else is left, nothing was run from a path.
        QTRY_COMPARE_WITH_TIMEOUT(entries(in->folder), QStringList{"sorvane"}, 30000);
        // The working folder stays empty, so nothing such as INJECTED was created there.
        QCOMPARE(entries(in->cwd), QStringList());
        QStringList expected_root{"cwd", "marker.txt", folder_name};
        expected_root.sort();
        QCOMPARE(entries(in->root.path()), expected_root);

        const QString first_path = redirected ? "/latest" : "/files/sorvane-2";
        const QList<HttpRequestRecord> requests = server_.requests_for(first_path);
        QCOMPARE(requests.size(), 1);
        // The updater alone sends the host's own agent string, and the dialog sends the one from
        // get_os_user_agent.
        const QString agent = mode == "updater" ? QStringLiteral("SelfUpdateHost/1.0 (test)") : get_os_user_agent();
        QCOMPARE(requests.first().headers.value("user-agent"), agent.toUtf8());
        QCOMPARE(server_.requests_for(first_path + ".p7s").size(), 1);
    }

    // Each row pairs what the download address serves with what the signature address serves, and
    // gives the reason text the output must contain.
    void refuses_and_keeps_the_program_data()
    {
        QTest::addColumn<QString>("body");      // what the download address serves
        QTest::addColumn<QString>("signature"); // what the ".p7s" address serves
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("mode");

        QTest::newRow("not found") << "none" << "publisher" << "Not Found" << "dialog";
        QTest::newRow("not found, updater alone") << "none" << "publisher" << "Not Found" << "updater";
        QTest::newRow("connection cut mid-body") << "cut" << "publisher" << "closed" << "dialog";
        QTest::newRow("unsigned") << "new" << "none" << "Not Found" << "forced dialog";
        QTest::newRow("another publisher") << "new" << "other publisher" << "signed by \"Other Software\""
                                           << "dialog";
        QTest::newRow("untrusted authority") << "new" << "untrusted authority" << "not trusted" << "dialog";
        QTest::newRow("no code signing usage") << "new" << "no code signing" << "code signing" << "dialog";
        QTest::newRow("altered after signing") << "altered" << "publisher" << "does not match" << "dialog";
        QTest::newRow("signature is no signature") << "new" << "garbage" << "signature cannot be read" << "dialog";
        QTest::newRow("address not usable") << "unusable" << "publisher" << "not usable" << "dialog";
    }

    void refuses_and_keeps_the_program()
    {
        QFETCH(QString, body);
        QFETCH(QString, signature);
        QFETCH(QString, reason);
        QFETCH(QString, mode);

        auto in = install("app");
        QVERIFY(in);
        // A path per data row, so routes left by earlier rows on the shared server cannot answer
        // this one.
        const QString path = "/refused/" + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-');
        if (body != "none") {
            HttpResponse file;
            // "altered" appends one byte, so the signature no longer matches the body.
            file.body = body == "altered" ? new_bytes_ + '\n' : new_bytes_;
            if (body == "cut")
                file.cut_after = new_bytes_.size() / 2;
            server_.route(path, file);
        }
        if (signature != "none") {
            HttpResponse sig;
            sig.body = signature == "garbage" ? QByteArray("garbage") : signatures_.value(signature);
            server_.route(path + ".p7s", sig);
        }
        // An ftp address, which the updater must reject as not usable.
        const QString url = body == "unusable" ? "ftp://127.0.0.1/sorvane" : server_.url(path);

        const Outcome outcome = run(*in, url, mode);
        QVERIFY2(outcome.code == 1 && outcome.out.contains(reason), qPrintable(outcome.out + outcome.err));
        if (mode == "updater") {
            QVERIFY2(outcome.out.startsWith("failed: "), qPrintable(outcome.out));
        } else {
            // One box, then the fixed button text back whatever the language; "Later" stays disabled.
            const QString later = mode == "forced dialog" ? "absent" : "0";
            const QStringList lines = outcome.out.split('\n');
            QCOMPARE(lines.value(0), "clicked: update=0 'Downloading update...' later=" + later);
            QCOMPARE(lines.value(1), QStringLiteral("box: Update Error"));
            QCOMPARE(lines.value(2), QStringLiteral("Update error:"));
            QVERIFY2(!lines.value(3).isEmpty() && lines.value(3).contains(reason), qPrintable(outcome.out));
            QCOMPARE(lines.value(4), "after: update=1 'Update Now ⚡' later=" + later);
            QCOMPARE(outcome.out.count("box: "), 1);
        }
        // After a refusal the program is unchanged, no download file is left and nothing was
        // started.
        QCOMPARE(read_file(in->exe), host_bytes_);
        QCOMPARE(entries(in->folder), QStringList{"sorvane"});
        QVERIFY(!QFile::exists(in->marker));
    }

    // An error answer must not create or truncate the download file: one left by an earlier
    // run stays as it was.
    void error_answer_leaves_an_earlier_download()
    {
        auto in = install("app");
        QVERIFY(in);
        const QString leftover = QDir(in->folder).filePath("sorvane_new.tmp");
        // A leftover from an earlier run, which a 404 answer must neither create, truncate nor
        // remove.
        QVERIFY(write_file(leftover, "earlier"));
        const Outcome outcome = run(*in, server_.url("/nothing-here"), "updater");
        QVERIFY2(outcome.code == 1 && outcome.out.contains("Not Found"), qPrintable(outcome.out + outcome.err));
        QCOMPARE(read_file(leftover), QByteArray("earlier"));
        QCOMPARE(read_file(in->exe), host_bytes_);
    }

    void unwritable_program_folder()
    {
        auto in = install("app");
        QVERIFY(in);
        serve("/files/unwritable", new_bytes_, signatures_["publisher"]);
        QStringList wrapper;
        if (geteuid() == 0) {
            // Folder permissions do not stop root; a read-only mount of the folder does.
            if (QProcess::execute("unshare", {"-m", "/bin/true"}) != 0)
                QSKIP("running as root without the right to make a private read-only mount (unshare -m)");
            // In a private mount namespace the folder is bound onto itself read-only, then the
            // folder argument is shifted off and the program is exec'd; "sh" fills $0, so the
            // folder is $1.
            wrapper = QStringList{"unshare", "-m", "/bin/sh", "-c",
                                  "mount --bind -o ro \"$1\" \"$1\" && shift && exec \"$@\"", "sh", in->folder};
        } else {
            QVERIFY(QFile::setPermissions(in->folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const Outcome outcome = run(*in, server_.url("/files/unwritable"), "updater", wrapper);
        // Write permission is restored so the temporary folder can be removed afterwards.
        QFile::setPermissions(in->folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Either error text is accepted, depending on whether the read-only mount or the
        // permissions blocked the write.
        QVERIFY2(outcome.code == 1 && outcome.out.contains("cannot be saved beside the program: ")
                     && (outcome.out.contains("Read-only file system") || outcome.out.contains("Permission denied")),
                 qPrintable(outcome.out + outcome.err));
        QCOMPARE(read_file(in->exe), host_bytes_);
        QCOMPARE(entries(in->folder), QStringList{"sorvane"});
        QVERIFY(!QFile::exists(in->marker));
    }
};

SORVANE_TEST_MAIN(TestSelfUpdate)
#include "test_selfupdate.moc"
