#include "queue/downloadattempt.h"
#include "support/attemptlog.h"
#include "support/testenv.h"

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int LONG_WAIT_MS = 60000;

// The path is fixed at build time from the source tree, so the tests find the script wherever they
// run.
const QString STAND_IN = QStringLiteral(SORVANE_SOURCE_DIR "/tests/programs/fake-ytdlp/fake_ytdlp.py");

DownloadRequest stand_in_request(const QString& folder)
{
    // No ffmpeg path is given, and the default player settings are used.
    return {QStringLiteral("https://media.example/v"),
            QStringLiteral("Best Quality (Video + Audio)"),
            QStringLiteral("English Subtitle"),
            folder,
            QString(),
            STAND_IN,
            default_segmented_player_settings()};
}

// Joins the events one per line, so a mismatch prints the whole sequence in the failure message.
QString events_text(const AttemptLog& log)
{
    return log.events.join(QLatin1Char('\n'));
}

} // namespace

class TestQueueAttemptStandIn : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(STAND_IN).isExecutable(), qPrintable(STAND_IN + " must be executable"));
    }

    // dir_ lives for the whole run, so files written by one test stay for the next.
    void init() { qputenv("FAKE_YTDLP_PIDFILE", dir_.filePath("pids").toUtf8()); }
    void cleanup() { qunsetenv("FAKE_YTDLP_MODE"); }

    // Only well-formed records of ours come out, whatever else the program writes.
    void hostile_output()
    {
        qputenv("FAKE_YTDLP_MODE", "hostile");
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QCOMPARE(events_text(log), QStringList({"analyzing", "progress", "progress", "progress", "progress", "file:",
                                                QString::fromUtf8("file:/done/文件.mp4"),
                                                QString::fromUtf8("succeeded:/done/文件 final.mp4"), "ended"})
                                       .join('\n'));
        // Nothing known: placeholders; a record split over several writes arrives whole.
        for (int i : {0, 1}) {
            QCOMPARE(log.reports[i].speed_str, QStringLiteral("-- MB/s"));
            QCOMPARE(log.reports[i].eta_str, QStringLiteral("--:--"));
            QCOMPARE(log.reports[i].p_str, QStringLiteral("0.0%"));
            QCOMPARE(log.reports[i].size_str, QStringLiteral("0.0 MB"));
        }
        // Report 2 shows the formatting: 1 MB of 4 MB gives 25.0% at 2.0 MB/s, with the ETA in
        // hours, minutes and seconds.
        QCOMPARE(log.reports[2].speed_str, QStringLiteral("2.0 MB/s"));
        QCOMPARE(log.reports[2].eta_str, QStringLiteral("01:01:01"));
        QCOMPARE(log.reports[2].p_str, QStringLiteral("25.0%"));
        QCOMPARE(log.reports[2].size_str, QStringLiteral("1.0 MB / 4.0 MB"));
        // Below 1 MB/s the speed is shown in whole KB.
        QCOMPARE(log.reports[3].speed_str, QStringLiteral("1 KB/s"));
        QCOMPARE(log.reports[3].fraction, 0.5);
        // The file-size guess of the analysis pass was taken.
        QCOMPARE(attempt.threads_count(), 1);
    }

    void endings_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<int>("threads");
        // threads holds the count the analysis pass must leave behind in each mode.
        QTest::newRow("long silence, then failure") << QByteArray("silence-fail") << QStringList{"failed", "ended"} << 1;
        QTest::newRow("long silence, then success")
            << QByteArray("silence-ok") << QStringList{"succeeded:/done/late.mp4", "ended"} << 1;
        QTest::newRow("crash") << QByteArray("crash") << QStringList{"failed", "ended"} << 1;
        QTest::newRow("exit 0 naming no file")
            << QByteArray("names-nothing") << QStringList{"progress", "failed", "ended"} << 1;
        // analysis-huge ends with six connections, the same count the real-program tests get when
        // no size is stated.
        QTest::newRow("oversized analysis: 6 connections")
            << QByteArray("analysis-huge") << QStringList{"succeeded:/done/plain.mp4", "ended"} << 6;
    }
    void endings()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, tail);
        QFETCH(int, threads);
        qputenv("FAKE_YTDLP_MODE", mode);
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        // The whole event list is compared, so no extra event may appear anywhere between start
        // and end.
        QCOMPARE(log.events, QStringList{"analyzing"} + tail);
        QCOMPARE(attempt.threads_count(), threads);
    }

    // Cancelling ends yt-dlp and what it started even when both ignore SIGTERM.
    void cancel_reaches_the_whole_group()
    {
        qputenv("FAKE_YTDLP_MODE", "stubborn");
        // A pid file left by an earlier test is removed, so the one read below belongs to this
        // run.
        QFile::remove(dir_.filePath("pids"));
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("progress") == 1, LONG_WAIT_MS);
        QFile pid_file(dir_.filePath("pids"));
        QVERIFY(pid_file.open(QIODevice::ReadOnly));
        // Two ids separated by a space: the first is the group leader, checked against
        // process_group(); the second is its child.
        const QList<QByteArray> pids = pid_file.readAll().trimmed().split(' ');
        QCOMPARE(pids.size(), 2);
        const qint64 group = attempt.process_group();
        QCOMPARE(group, pids[0].toLongLong());
        QCOMPARE(live_processes_in_group(group).size(), 2);

        QList<qint64> live_at_end = {-1};
        connect(&attempt, &DownloadAttempt::ended, this, [&] { live_at_end = live_processes_in_group(group); });
        // Cancelling twice must act like once: still a single ended.
        attempt.cancel();
        attempt.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        // By the time the attempt says it has ended, nothing of it runs.
        QCOMPARE(live_at_end, QList<qint64>{});
        // The child is also checked by its own id, not only through the group.
        QVERIFY(!process_alive(pids[1].toLongLong()));
        QCOMPARE(log.events, (QStringList{"analyzing", "progress", "ended"}));
        QVERIFY(!attempt.is_running());
        // Waits past any late signal to prove nothing follows ended.
        QTest::qWait(700);
        QCOMPARE(log.events.size(), 3);
    }

    // Where the first process of a container does not reap, yt-dlp's orphaned child stays a
    // zombie in the group after the SIGKILL; the cancel still ends.
    void cancel_ends_where_orphans_are_not_reaped()
    {
        qputenv("FAKE_YTDLP_MODE", "stubborn");
        QFile::remove(dir_.filePath("pids"));
        // Set for this test only, and the orphan reaped at its end whatever the outcome.
        struct Subreaper
        {
            pid_t orphan = 0;
            ~Subreaper()
            {
                ::prctl(PR_SET_CHILD_SUBREAPER, 0);
                if (orphan > 0) {
                    ::kill(orphan, SIGKILL);
                    ::waitpid(orphan, nullptr, 0);
                }
            }
        } subreaper;
        // Makes this test process the subreaper, so yt-dlp's orphaned child is handed to it and is
        // not reaped while the cancel runs.
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("progress") == 1, LONG_WAIT_MS);
        QFile pid_file(dir_.filePath("pids"));
        QVERIFY(pid_file.open(QIODevice::ReadOnly));
        // value(1) gives an empty entry when the second id is missing, which becomes 0 and fails
        // the check below.
        subreaper.orphan = static_cast<pid_t>(pid_file.readAll().trimmed().split(' ').value(1).toLongLong());
        QVERIFY(subreaper.orphan > 0);
        attempt.cancel();
        // Five seconds: the cancel must not wait for the zombie to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, 5000);
        QVERIFY(!process_alive(subreaper.orphan));
    }

    void destroying_a_running_attempt_ends_its_processes()
    {
        qputenv("FAKE_YTDLP_MODE", "stubborn");
        auto attempt = std::make_unique<DownloadAttempt>(stand_in_request(dir_.path()));
        AttemptLog log(attempt.get());
        attempt->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("progress") == 1, LONG_WAIT_MS);
        const qint64 group = attempt->process_group();
        QVERIFY(group > 0);
        // Destruction alone, without cancel(), must still stop the whole group.
        attempt.reset();
        QTRY_VERIFY_WITH_TIMEOUT(live_processes_in_group(group).isEmpty(), LONG_WAIT_MS);
        // The destructor emits no ended.
        QCOMPARE(log.count("ended"), 0);
    }

    void cancel_before_any_process()
    {
        qputenv("FAKE_YTDLP_ARGS_FILE", dir_.filePath("args").toUtf8());
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        attempt.start();
        // Cancels right after start(), before the event loop has had a chance to start a process.
        attempt.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QTest::qWait(300);
        QCOMPARE(log.events, (QStringList{"analyzing", "ended"}));
        QVERIFY(!QFileInfo::exists(dir_.filePath("args")));
        qunsetenv("FAKE_YTDLP_ARGS_FILE");

        DownloadAttempt never_started(stand_in_request(dir_.path()));
        AttemptLog quiet(&never_started);
        // A cancel before start() ends the attempt at once; the later start() must then emit
        // nothing, not even "analyzing".
        never_started.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(quiet.count("ended") == 1, LONG_WAIT_MS);
        never_started.start();
        QTest::qWait(300);
        QCOMPARE(quiet.events, QStringList{"ended"});
    }

    // Cancelling during the analysis pass starts no download pass.
    void cancel_during_analysis()
    {
        qputenv("FAKE_YTDLP_MODE", "slow-analysis");
        const QString args_file = dir_.filePath("analysis-args");
        qputenv("FAKE_YTDLP_ARGS_FILE", args_file.toUtf8());
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        attempt.start();
        // The args file appears once the analysis process is running, giving a moment to cancel
        // inside that pass.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(args_file), LONG_WAIT_MS);
        const qint64 group = attempt.process_group();
        QVERIFY(group > 0);
        attempt.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QVERIFY(live_processes_in_group(group).isEmpty());
        QTest::qWait(300);
        qunsetenv("FAKE_YTDLP_ARGS_FILE");
        QCOMPARE(log.events, (QStringList{"analyzing", "ended"}));
        QFile args(args_file);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // One line means only the analysis run recorded its arguments; a download run would have
        // added another.
        QCOMPARE(args.readAll().count('\n'), 1);
    }

    // A receiver may cancel from inside a progress report; nothing but ended() follows.
    void cancel_from_a_report()
    {
        qputenv("FAKE_YTDLP_MODE", "hostile");
        DownloadAttempt attempt(stand_in_request(dir_.path()));
        AttemptLog log(&attempt);
        // The receiver lives in the attempt's own thread, so cancel() runs synchronously while the
        // attempt is still emitting progress.
        connect(&attempt, &DownloadAttempt::progress, &attempt, [&attempt] { attempt.cancel(); });
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QTest::qWait(300);
        QCOMPARE(log.events, (QStringList{"analyzing", "progress", "ended"}));
    }
};

SORVANE_TEST_MAIN(TestQueueAttemptStandIn)
#include "test_queue_attempt_standin.moc"
