#include "platform/updatescript.h"
#include "support/files.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The replace-and-restart script on its own: it must keep trying the move until it succeeds,
// then start the new version without arguments and remove itself.
class TestSelfUpdateScript : public QObject
{
    Q_OBJECT


private slots:
    void retries_the_move_data()
    {
        QTest::addColumn<int>("refusals"); // how many moves fail before one succeeds
        QTest::newRow("moves at once") << 0;
        QTest::newRow("file busy twice") << 2;
    }

    void retries_the_move()
    {
        QFETCH(int, refusals);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = root.filePath("prog dir");
        const QString fakes = root.filePath("fakes");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(fakes));
        const QString exe = QDir(folder).filePath("sorvane");
        const QString new_file = QDir(folder).filePath("sorvane_new.tmp");
        const QString script = QDir(folder).filePath(UPDATE_SCRIPT_NAME);
        const QString marker = root.filePath("marker.txt");
        const QString counter = root.filePath("moves.txt");
        QVERIFY(write_file(exe, "old version"));
        // Downloaded files are not executable: the script has to make it so.
        const QByteArray new_bytes = read_file(SELFUPDATE_NEW_VERSION);
        QVERIFY(write_file(new_file, new_bytes));
        QVERIFY(QFile::setPermissions(new_file, QFile::ReadOwner | QFile::WriteOwner));

        // A stand-in "mv" first in PATH refuses the first moves, as a busy file would.
        const QString fake_mv = QDir(fakes).filePath("mv");
        QVERIFY(write_file(fake_mv, "#!/bin/sh\n"
                                   "n=$(($(cat \"$FAKE_MV_COUNTER\" 2>/dev/null || echo 0) + 1))\n"
                                   "echo $n > \"$FAKE_MV_COUNTER\"\n"
                                   "[ $n -le $FAKE_MV_REFUSALS ] && exit 1\n"
                                   "exec /bin/mv \"$@\"\n"));
        QVERIFY(QFile::setPermissions(fake_mv, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QString error;
        QVERIFY2(write_update_script(script, &error), qPrintable(error));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(fakes) + ':' + path);
        qputenv("FAKE_MV_COUNTER", QFile::encodeName(counter));
        qputenv("FAKE_MV_REFUSALS", QByteArray::number(refusals));
        qputenv("SELFUPDATE_MARKER", QFile::encodeName(marker));
        const bool started = start_update_script(script, new_file, exe, &error);
        qputenv("PATH", path);
        QVERIFY2(started, qPrintable(error));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
        QCOMPARE(read_file(exe), new_bytes);
        QVERIFY(QFileInfo(exe).isExecutable());
        QCOMPARE(read_file(marker).split('\n').value(0), QByteArray("args=0"));
        QCOMPARE(read_file(counter).trimmed().toInt(), refusals + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(script), 30000);
        QVERIFY(!QFile::exists(new_file));
    }
};

SORVANE_TEST_MAIN(TestSelfUpdateScript)
#include "test_selfupdate_script.moc"
