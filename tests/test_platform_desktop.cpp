/*
 * Tests the desktop service that hands paths and links to the system, plus normalize_windows_path.
 * SystemDesktop's open_path, show_in_file_manager and open_url run against a script named xdg-open
 * placed first on PATH, which logs its arguments and where its output goes. initTestCase must run
 * first: it installs the script and starts a private D-Bus session daemon, which cleanupTestCase
 * kills.
 */
#include "platform/desktop.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestPlatformDesktop : public QObject
{
    Q_OBJECT
    QTemporaryDir bin;
    // Log file with one line per call: each argument followed by '|'.
    QString record;
    // Log file with one line per call, naming the targets of the script's stdout and stderr.
    QString outputs;
    QProcess bus;

    QStringList recorded_calls()
    {
        QFile f(record);
        // Returns an empty list while no call has created the file yet, so QTRY polling can start
        // before the first call.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // A stand-in xdg-open on PATH records each argument vector it gets, and where its output
        // and errors go.
        record = bin.filePath("calls.txt");
        outputs = bin.filePath("outputs.txt");
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script resolves fd 1 and fd 2 through /proc to file paths, then printf writes each
        // argument followed by '|' and echo ends the line. For example, arguments a and "b c" are
        // logged as "a|b c|".
        script.write("#!/bin/sh\necho \"$(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\" >> \"" + outputs.toUtf8()
                     + "\"\nprintf '%s|' \"$@\" >> \"" + record.toUtf8() + "\"\necho >> \"" + record.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ":" + qgetenv("PATH"));
        // A session bus on which no file manager answers: showing a file asks it, then opens
        // the file's folder instead.
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        // --print-address makes the daemon print its bus address on stdout; the test waits up to 5
        // s for that line.
        QVERIFY(bus.waitForStarted() && bus.waitForReadyRead(5000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    }

    void cleanupTestCase()
    {
        bus.kill();
        bus.waitForFinished();
    }

    void real_shell_calls_run_without_waiting()
    {
        QTemporaryDir media;
        // Spaces, quotes and $HOME in the name check that the path arrives as a single argument,
        // unchanged and unexpanded. QTRY is needed because the calls return before the script
        // runs.
        const QString file = media.filePath("odd name 'x' $HOME.mp4");
        QFile(file).open(QIODevice::WriteOnly);
        SystemDesktop shell;
        shell.open_path(file);
        QTRY_COMPARE(recorded_calls().size(), 1);
        shell.show_in_file_manager(file);
        QTRY_COMPARE(recorded_calls().size(), 2);
        shell.open_url(QUrl("https://example.com/contact"));
        QTRY_COMPARE(recorded_calls().size(), 3);
        // Showing a file in the file manager ends in opening its folder, here media.path().
        QCOMPARE(recorded_calls(), QStringList({file + "|", media.path() + "|", "https://example.com/contact|"}));
        // Nothing they print reaches our console.
        QFile out(outputs);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), QByteArray("/dev/null /dev/null\n").repeated(3));
    }

    // Separators become backslashes, repeated ones collapse, "." and ".." are resolved, ".." above
    // the drive root stays at the root, and the network-share prefix is kept.
    void windows_paths_are_normalised_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward slashes") << "C:/Videos/clip.mp4" << "C:\\Videos\\clip.mp4";
        QTest::newRow("mixed and repeated") << "C:\\Videos//sub\\\\clip.mp4" << "C:\\Videos\\sub\\clip.mp4";
        QTest::newRow("dot steps") << "C:/Videos/./a/../clip.mp4" << "C:\\Videos\\clip.mp4";
        QTest::newRow("parent above root stays at root") << "C:/../clip.mp4" << "C:\\clip.mp4";
        QTest::newRow("network share") << "//server/share/x/../clip.mp4" << "\\\\server\\share\\clip.mp4";
    }
    void windows_paths_are_normalised()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(normalize_windows_path(path), expected);
    }
};

SORVANE_TEST_MAIN(TestPlatformDesktop)
#include "test_platform_desktop.moc"
