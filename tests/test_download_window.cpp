// The window driving real yt-dlp and FFmpeg against a local server.
#include "app/sorvaneapp.h"
#include "queue/downloadtask.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/httpserver.h"
#include "support/media.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QComboBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// Read at call time, so it follows the LOCALAPPDATA that init sets for each test.
QString history_path()
{
    return qEnvironmentVariable("LOCALAPPDATA") + "/Sorvane/queue_history.json";
}

// Processes whose command line mentions `marker` (yt-dlp gets the link, FFmpeg the save folder).
QStringList processes_mentioning(const QString& marker)
{
    QStringList found;
    const QByteArray needle = marker.toUtf8();
    // Scans the Linux /proc folder; each numeric entry is a running process.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        pid.toInt(&numeric);
        // This test program is skipped so that only child processes are found.
        if (!numeric || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        // The command line has NUL-separated arguments; a process that has already ended reads as
        // empty and is not matched.
        const QByteArray cmdline = read_file("/proc/" + pid + "/cmdline");
        if (cmdline.contains(needle))
            found << pid + ": " + QString::fromUtf8(cmdline).replace(QChar(0), ' ');
    }
    return found;
}

QString cell(const SorvaneApp& app, int row, int column)
{
    // The tests below read column 1 as the name, 3 as the status, 4 as the progress and 5 as the
    // saved path.
    return app.tree->topLevelItem(row)->text(column);
}

} // namespace

class TestDownloadWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Made or found once in initTestCase and shared by all tests.
    TestMedia media;
    QString blob; // 2 MB of noise served as an .mp4: slow enough to pause, checkable byte for byte

private slots:
    void initTestCase()
    {
        // A failure here carries the ffmpeg message, which explains why the media could not be
        // made.
        media = test_media();
        QVERIFY2(media.error.isEmpty(), qPrintable(media.error));
        // The process id in the name keeps test programs that run at the same time from sharing
        // one file.
        blob = QDir::temp().filePath("sorvane-blob-%1.mp4").arg(QCoreApplication::applicationPid());
        QFile f(blob);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same noise on every run; 2 MiB divides by 4, so the fill covers
        // every byte.
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        f.write(noise);
    }
    void cleanupTestCase() { QFile::remove(blob); }

    void init()
    {
        // A new temporary folder for each test; replacing the pointer deletes the previous folder
        // along with its files.
        dir = std::make_unique<QTemporaryDir>();
        // Each test starts with an empty queue history in its own folder, rather than the one
        // TestEnvironment set up.
        qputenv("LOCALAPPDATA", dir->filePath("appdata").toUtf8());
        // Without this, a test that pointed the program at the fake_ytdlp.py script would leak
        // that choice into the next one.
        qunsetenv("SORVANE_YTDLP");
    }

    void download_now_completes_and_survives_restart()
    {
        // The server lives for this test only; its destructor stops its thread when the test
        // returns.
        TestHttpServer server;
        serve_mp4(server, "/media/clip.mp4", media.mp4);
        // The test expects its boxes list to stay empty, that is, no message box is shown.
        RecordingPrompter boxes;
        const QString save = dir->filePath("out");
        QDir().mkpath(save);
        {
            SorvaneApp app;
            app.on_language_change("English");
            app.save_entry->setText(save);
            app.url_entry->setText(server.url("/media/clip.mp4"));
            app.btn_direct_download->click();
            // The status changes on the click itself, before any process output arrives.
            QCOMPARE(app.download_queue.front()->status, QStringLiteral("Starting..."));
            QTRY_COMPARE_WITH_TIMEOUT(app.download_queue.front()->status, QStringLiteral("Completed"), 60000);
            const QString file = QDir(save).filePath("clip.mp4");
            QCOMPARE(app.download_queue.front()->filepath, file);
            QCOMPARE(cell(app, 0, 1), QStringLiteral("clip.mp4"));
            QCOMPARE(cell(app, 0, 3), QStringLiteral("Completed"));
            QCOMPARE(cell(app, 0, 4), QStringLiteral("100%"));
            QCOMPARE(cell(app, 0, 5), file);
            QCOMPARE(app.lbl_size_info->text(), QString::fromUtf8("Download Complete! \xE2\x9C\x93"));
            QCOMPARE(read_file(file), read_file(media.mp4));
            // The history is written by a background save, so the test retries until it holds the
            // finished state.
            QTRY_VERIFY(read_file(history_path()).contains("\"status\": \"Completed\""));
            // The saved file must match the serializer's output for the finished task byte for
            // byte.
            QCOMPARE(read_file(history_path()), serialize_queue_history({*app.download_queue.front()}));
        }
        SorvaneApp again;
        // The restarted window loads exactly the one finished task from the history.
        QCOMPARE(again.download_queue.size(), size_t(1));
        QCOMPARE(cell(again, 0, 1), QStringLiteral("clip.mp4"));
        QCOMPARE(cell(again, 0, 3), QStringLiteral("Completed"));
        QCOMPARE(boxes.boxes.size(), 0);
    }

    void names_with_any_letters_reach_row_and_history()
    {
        TestHttpServer server;
        // Chinese letters, quotes, an emoji and a percent sign in one file name.
        const QString served = QString::fromUtf8("视频 'clip' 🎬 100%.mp4");
        serve_mp4(server, "/media/" + served, media.mp4);
        SorvaneApp app;
        const QString save = dir->filePath(QString::fromUtf8("Vidéos d'été Видео"));
        QDir().mkpath(save);
        app.save_entry->setText(save);
        // The link is percent-encoded; the server decodes it before the lookup, so it matches the
        // route given with the raw name.
        app.url_entry->setText(server.url("/media/" + QString::fromUtf8(QUrl::toPercentEncoding(served))));
        app.direct_download_now();
        QTRY_COMPARE_WITH_TIMEOUT(app.download_queue.front()->status, QStringLiteral("Completed"), 60000);
        const QString file = app.download_queue.front()->filepath;
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        // The file must land in the chosen folder even though that folder's name also has
        // non-ASCII letters.
        QCOMPARE(QFileInfo(file).absolutePath(), save);
        QCOMPARE(cell(app, 0, 1), QFileInfo(file).fileName());
        QVERIFY(cell(app, 0, 1).contains(QString::fromUtf8("视频")));
        QTRY_VERIFY(read_file(history_path()).contains(QFileInfo(file).fileName().toUtf8()));
        QVERIFY(read_file(history_path()).contains(save.toUtf8()));
    }

    // The subtitles end up inside the video; no subtitle file stays beside it.
    void subtitles_are_embedded_and_their_files_go()
    {
        TestHttpServer server;
        serve_mp4(server, "/subs/clip.mp4", media.mp4);
        HttpResponse vtt;
        // One WebVTT cue; the test checks that it is fetched and that it ends up embedded.
        vtt.body = "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nHello there\n";
        vtt.headers = {{"Content-Type", "text/vtt"}};
        server.route("/subs/en.vtt", vtt);
        HttpResponse page;
        // The page names the video and the subtitle track by relative links, so both must be
        // resolved against the page's URL.
        page.body = "<html><head><title>With Subtitles</title></head><body><video controls src=\"clip.mp4\">"
                    "<track kind=\"subtitles\" srclang=\"en\" label=\"English\" src=\"en.vtt\"></video>"
                    "</body></html>";
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        server.route("/subs/page.html", page);
        SorvaneApp app;
        app.on_language_change("English");
        // Embedding English subtitles is the mode expected after switching to English.
        QCOMPARE(app.sub_mode_var(), QStringLiteral("English Subtitle"));
        const QString save = dir->filePath("subs");
        QDir().mkpath(save);
        app.save_entry->setText(save);
        app.url_entry->setText(server.url("/subs/page.html"));
        app.direct_download_now();
        QTRY_COMPARE_WITH_TIMEOUT(app.download_queue.front()->status, QStringLiteral("Completed"), 60000);
        // A request for the track proves that the subtitles were fetched, not just skipped.
        QVERIFY(!server.requests_for("/subs/en.vtt").isEmpty());
        // Hidden files are listed too, so a leftover hidden subtitle or temporary file would make
        // the count exceed one.
        const QStringList files = QDir(save).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1);
        QCOMPARE(app.download_queue.front()->filepath, QDir(save).filePath(files.first()));
        QProcess probe;
        // ffprobe prints one codec type per stream, one per line; a "subtitle" line shows the
        // track was embedded.
        probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                QDir(save).filePath(files.first())});
        QVERIFY(probe.waitForFinished(30000));
        QVERIFY2(probe.readAllStandardOutput().split('\n').contains("subtitle"), "no subtitle stream in the video");
    }

    void failed_link_shows_error_state_without_box()
    {
        TestHttpServer server;
        RecordingPrompter boxes;
        SorvaneApp app;
        app.save_entry->setText(dir->path());
        // One link answers 404 and the other looks like a command-line option; both must end as
        // errors rather than pass through as options.
        for (const QString& link : {server.url("/missing.mp4"), QStringLiteral("--version")}) {
            app.url_entry->setText(link);
            app.direct_download_now();
        }
        QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[0]->status, QStringLiteral("Error"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[1]->status, QStringLiteral("Error"), 60000);
        // No language was switched in this test, so the row is expected to show the texts of the
        // language passed to translate.
        QCOMPARE(cell(app, 0, 3), translate("Mizo", "status_error"));
        QCOMPARE(cell(app, 1, 4), translate("Mizo", "failed"));
        QCOMPARE(boxes.boxes.size(), 0);
        // The window stays usable after both failures.
        QVERIFY(app.isEnabled());
    }

    void pause_ends_processes_and_resume_continues()
    {
        TestHttpServer server;
        // At 256 KiB/s the 2 MiB file takes about eight seconds, time enough to pause midway.
        serve_mp4(server, "/slow/pause-me.mp4", blob, 256 * 1024);
        SorvaneApp app;
        app.on_language_change("English");
        const QString save = dir->filePath("paused");
        QDir().mkpath(save);
        app.save_entry->setText(save);
        app.url_entry->setText(server.url("/slow/pause-me.mp4"));
        app.direct_download_now();
        QTRY_VERIFY_WITH_TIMEOUT(cell(app, 0, 3).startsWith("Downloading"), 60000);
        // Pausing only after progress moved ensures there is a partial file to continue from.
        QTRY_VERIFY_WITH_TIMEOUT(cell(app, 0, 4) != "0.0%", 30000);
        app.tree->setCurrentItem(app.tree->topLevelItem(0));
        app.pause_selected_task();
        // The progress shown at the pause; anything arriving later from the ended attempt would
        // change it.
        const QString shown = cell(app, 0, 4);
        QCOMPARE(cell(app, 0, 3), QStringLiteral("Paused"));
        QCOMPARE(app.download_queue[0]->status, QStringLiteral("Paused"));
        // Pausing must end the processes of the attempt within two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning("/slow/pause-me.mp4").isEmpty(), 2000);
        // Gives any late output of the ended attempt time to reach the row before it is checked
        // again.
        QTest::qWait(700);
        QCOMPARE(cell(app, 0, 3), QStringLiteral("Paused")); // nothing of the ended attempt comes later
        QCOMPARE(cell(app, 0, 4), shown);
        QCOMPARE(app.download_queue[0]->status, QStringLiteral("Paused"));
        // The partial download must not appear under the final name.
        QVERIFY(!QFile::exists(QDir(save).filePath("pause-me.mp4")));

        // Only the resumed attempt's requests are then counted.
        server.clear_requests();
        app.resume_selected_task();
        QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[0]->status, QStringLiteral("Completed"), 60000);
        bool ranged = false;
        for (const auto& r : server.requests_for("/slow/pause-me.mp4"))
            ranged = ranged || (r.headers.value("range").startsWith("bytes=") && !r.headers.value("range").startsWith("bytes=0-"));
        QVERIFY2(ranged, "the resumed attempt did not continue the partial file");
        // The continued file must equal the served noise exactly.
        QCOMPARE(read_file(QDir(save).filePath("pause-me.mp4")), read_file(blob));
    }

    // A command while the download is converted to MP3 leaves no cut MP3 that a later attempt
    // would take as done: the next attempt converts again from the kept download, also when
    // the same link is added again at once while the removed task's attempt is still ending.
    void command_during_mp3_conversion_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("pause, then resume") << "pause";
        QTest::newRow("stop, then resume") << "stop";
        QTest::newRow("remove, then the same link again") << "remove";
    }
    void command_during_mp3_conversion()
    {
        QFETCH(QString, command);
        TestHttpServer server;
        HttpResponse audio;
        // Ten minutes of audio, so its conversion to MP3 takes long enough to send a command
        // during it.
        audio.file_path = media.long_audio;
        audio.headers = {{"Content-Type", "audio/mp4"}};
        server.route("/audio/talk.m4a", audio);
        SorvaneApp app;
        app.on_language_change("English");
        app.quality_menu->setCurrentText("Audio Only (MP3)");
        const QString save = dir->filePath("audio");
        QDir().mkpath(save);
        // The MP3 takes the stem of the served file name.
        const QString mp3 = QDir(save).filePath("talk.mp3");
        app.save_entry->setText(save);
        app.url_entry->setText(server.url("/audio/talk.m4a"));
        app.direct_download_now();
        // The conversion is under way once the row says so and FFmpeg has begun the MP3.
        QTRY_VERIFY_WITH_TIMEOUT(cell(app, 0, 3) == translate("English", "status_merging") && QFileInfo(mp3).size() > 0,
                                 60000);
        app.tree->setCurrentItem(app.tree->topLevelItem(0));
        if (command == "pause") {
            app.pause_selected_task();
            app.resume_selected_task();
        } else if (command == "stop") {
            app.stop_selected_task();
            // Stopping must end every process that names the save folder, including the FFmpeg
            // conversion.
            QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning(save).isEmpty(), 5000);
            QCOMPARE(app.download_queue[0]->status, QStringLiteral("Stopped"));
            app.resume_selected_task();
        } else {
            // The same link goes back in at once, while the removed task's attempt may still be
            // ending.
            app.delete_selected_item();
            app.url_entry->setText(server.url("/audio/talk.m4a"));
            app.direct_download_now();
        }
        QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[0]->status, QStringLiteral("Completed"), 60000);
        // Whichever command was sent, the finished task must point at the MP3.
        QCOMPARE(app.download_queue[0]->filepath, mp3);
        auto duration = [](const QString& file) {
            QProcess probe;
            probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
            // ffprobe prints only the duration in seconds.
            probe.waitForFinished(30000);
            return probe.readAllStandardOutput().trimmed().toDouble();
        };
        const double source = duration(media.long_audio);
        // The long audio is the ten-second piece played sixty times, about 600 seconds, so more
        // than 590 shows it was made whole.
        QVERIFY(source > 590);
        // MP3 frames pad the end by a few hundredths of a second; a cut file lacks minutes.
        QVERIFY2(qAbs(duration(mp3) - source) < 0.25, qPrintable(QString::number(duration(mp3))));
        // Only the MP3 remains: no kept download, partial or temporary file.
        QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden), QStringList{"talk.mp3"});
    }

    void stop_then_start_all_skips_it()
    {
        TestHttpServer server;
        // At 128 KiB/s the 2 MiB file takes about sixteen seconds, so it is still running when
        // stopped.
        serve_mp4(server, "/slow/stop-me.mp4", blob, 128 * 1024);
        SorvaneApp app;
        app.save_entry->setText(dir->path());
        app.url_entry->setText(server.url("/slow/stop-me.mp4"));
        app.direct_download_now();
        // A request on the server shows that the attempt has reached the download.
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests_for("/slow/stop-me.mp4").isEmpty(), 60000);
        app.tree->setCurrentItem(app.tree->topLevelItem(0));
        app.stop_selected_task();
        QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning("/slow/stop-me.mp4").isEmpty(), 2000);
        // Starting all must leave the stopped task stopped, both at once and after the wait below.
        app.start_parallel_downloads();
        QCOMPARE(app.download_queue[0]->status, QStringLiteral("Stopped"));
        // Long enough for a wrongly restarted attempt to show up as a process.
        QTest::qWait(1500);
        QVERIFY(processes_mentioning("/slow/stop-me.mp4").isEmpty());
    }

    void removed_attempt_never_touches_a_task_reusing_its_id()
    {
        TestHttpServer server;
        serve_mp4(server, "/slow/old.mp4", blob, 128 * 1024);
        SorvaneApp app;
        app.save_entry->setText(dir->path());
        app.url_entry->setText(server.url("/slow/old.mp4"));
        app.direct_download_now();
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests_for("/slow/old.mp4").isEmpty(), 60000);
        app.tree->setCurrentItem(app.tree->topLevelItem(0));
        // The task is removed while its download is running.
        app.delete_selected_item();
        QCOMPARE(app.tree->topLevelItemCount(), 0);
        QVERIFY(app.download_queue.empty());
        app.url_entry->setText("https://new.example/queued");
        app.add_url_to_queue();
        // The new task takes id 1, the same id the removed task had.
        QCOMPARE(app.download_queue[0]->id, 1);
        QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning("/slow/old.mp4").isEmpty(), 2000);
        QTest::qWait(1500);
        // The removed attempt's ending must not have changed the new task's status or row.
        QCOMPARE(app.download_queue[0]->status, QStringLiteral("Queued"));
        QCOMPARE(cell(app, 0, 3), QStringLiteral("Queued"));
        QCOMPARE(cell(app, 0, 4), QStringLiteral("0%"));
    }

    void clear_all_ends_every_download()
    {
        TestHttpServer server;
        serve_mp4(server, "/slow/a.mp4", blob, 128 * 1024);
        serve_mp4(server, "/slow/b.mp4", blob, 128 * 1024);
        RecordingPrompter boxes;
        SorvaneApp app;
        app.save_entry->setText(dir->path());
        for (const char* path : {"/slow/a.mp4", "/slow/b.mp4"}) {
            app.url_entry->setText(server.url(path));
            app.add_url_to_queue();
        }
        app.start_parallel_downloads();
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests_for("/slow/a.mp4").isEmpty() && !server.requests_for("/slow/b.mp4").isEmpty(), 60000);
        // Clearing the queue while both downloads run must end both and empty the history.
        app.clear_all_queue();
        QCOMPARE(app.tree->topLevelItemCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning("/slow/a.mp4").isEmpty() && processes_mentioning("/slow/b.mp4").isEmpty(), 2000);
        // The cleared queue is saved as an empty JSON array.
        QTRY_COMPARE(read_file(history_path()), QByteArray("[]"));
    }

    void resume_waits_for_the_ending_attempt()
    {
        // The stand-in's download pass ignores SIGTERM (as does its child), so the paused attempt
        // takes until its SIGKILL to end; the resumed one must not start before that.
        const QString args_file = dir->filePath("args.jsonl"), pid_file = dir->filePath("pids");
        qputenv("SORVANE_YTDLP", SORVANE_SOURCE_DIR "/tests/programs/fake-ytdlp/fake_ytdlp.py");
        qputenv("FAKE_YTDLP_MODE", "stubborn");
        qputenv("FAKE_YTDLP_ARGS_FILE", args_file.toUtf8());
        qputenv("FAKE_YTDLP_PIDFILE", pid_file.toUtf8());
        // Each analysis pass passes --dump-single-json, so counting it in the recorded arguments
        // counts passes.
        auto analyses = [&] { return read_file(args_file).count("--dump-single-json"); };
        {
            SorvaneApp app;
            app.save_entry->setText(dir->path());
            app.url_entry->setText("https://stubborn.example/v");
            app.direct_download_now();
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pid_file), 20000);
            // The first space-separated number in the pid file is the process of the first
            // attempt.
            const qint64 old_pid = read_file(pid_file).split(' ').first().toLongLong();
            app.tree->setCurrentItem(app.tree->topLevelItem(0));
            app.pause_selected_task();
            app.resume_selected_task();
            // Resuming shows Starting... at once, although the first attempt is still ending.
            QCOMPARE(app.download_queue[0]->status, QStringLiteral("Starting..."));
            // Waits until the second analysis pass has run or no process is left, then checks the
            // order.
            QTRY_VERIFY_WITH_TIMEOUT(analyses() == 2 || processes_mentioning("stubborn.example").isEmpty(), 10000);
            // Signal 0 only tests whether the process exists; a zombie, state Z in /proc/PID/stat,
            // has ended too.
            QVERIFY2(::kill(static_cast<pid_t>(old_pid), 0) != 0
                         || read_file(QStringLiteral("/proc/%1/stat").arg(old_pid)).contains(") Z "),
                     "a second attempt started while the first one still ran");
            // The resumed attempt must still start once the first has ended.
            QTRY_COMPARE_WITH_TIMEOUT(analyses(), 2, 10000);
            // Paused before the window is destroyed, so the second attempt does not keep running.
            app.pause_selected_task();
        }
        // Unset so later tests use the real yt-dlp again.
        for (const char* name : {"SORVANE_YTDLP", "FAKE_YTDLP_MODE", "FAKE_YTDLP_ARGS_FILE", "FAKE_YTDLP_PIDFILE"})
            qunsetenv(name);
        QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning("stubborn.example").isEmpty(), 5000);
    }

    void long_link_is_kept_whole_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("paste") << "paste";
        QTest::newRow("typing") << "typing";
    }
    void long_link_is_kept_whole()
    {
        // Longer than a line edit keeps by default; it must reach the task, the history and
        // both yt-dlp passes whole.
        QFETCH(QString, way);
        // The prefix is 25 characters, so the link is exactly 40000 long, more than a QLineEdit
        // keeps by default (32767).
        const QString link = "https://long.example/v?q=" + QString(40000 - 25, 'x');
        const QString args_file = dir->filePath("args.jsonl");
        qputenv("SORVANE_YTDLP", SORVANE_SOURCE_DIR "/tests/programs/fake-ytdlp/fake_ytdlp.py");
        qputenv("FAKE_YTDLP_ARGS_FILE", args_file.toUtf8());
        {
            SorvaneApp app;
            app.save_entry->setText(dir->path());
            if (way == "paste") {
                // Pasting must trim the blank and the line end around the link.
                QGuiApplication::clipboard()->setText(" " + link + "\n");
                app.btn_paste->click();
            } else {
                // All but the last five characters are set, the cursor goes to the end and the
                // rest is typed, so typing must also get past the default length.
                app.url_entry->setText(link.chopped(5));
                app.url_entry->end(false);
                QTest::keyClicks(app.url_entry, link.right(5));
            }
            QCOMPARE(app.url_entry->text(), link);
            app.btn_direct_download->click();
            QTRY_COMPARE_WITH_TIMEOUT(app.download_queue.front()->status, QStringLiteral("Completed"), 20000);
            QCOMPARE(app.download_queue.front()->url, link);
        }
        qunsetenv("FAKE_YTDLP_ARGS_FILE");
        // The script writes one JSON array of arguments per pass, one per line; the link is the
        // last argument of each.
        const QList<QByteArray> passes = read_file(args_file).trimmed().split('\n');
        QCOMPARE(passes.size(), 2);
        for (const QByteArray& pass : passes) {
            const nlohmann::json args = nlohmann::json::parse(pass.toStdString());
            QCOMPARE(QString::fromStdString(args.back().get<std::string>()), link);
        }
        // The restarted window must load the whole link back from the history.
        SorvaneApp again;
        QCOMPARE(again.download_queue.size(), size_t(1));
        QCOMPARE(again.download_queue.front()->url, link);
    }

    void pause_again_while_the_first_attempt_ends()
    {
        // Pause, Resume and Pause again before the stubborn first attempt has ended: the resume
        // that waited for it is called off, and nothing starts on its own afterwards.
        const QString args_file = dir->filePath("args.jsonl"), pid_file = dir->filePath("pids");
        qputenv("SORVANE_YTDLP", SORVANE_SOURCE_DIR "/tests/programs/fake-ytdlp/fake_ytdlp.py");
        qputenv("FAKE_YTDLP_MODE", "stubborn");
        qputenv("FAKE_YTDLP_ARGS_FILE", args_file.toUtf8());
        qputenv("FAKE_YTDLP_PIDFILE", pid_file.toUtf8());
        {
            SorvaneApp app;
            app.on_language_change("English");
            app.save_entry->setText(dir->path());
            app.url_entry->setText("https://stubborn-again.example/v");
            app.direct_download_now();
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pid_file), 20000);
            app.tree->setCurrentItem(app.tree->topLevelItem(0));
            app.pause_selected_task();
            app.resume_selected_task();
            app.pause_selected_task();
            // The pause that follows the resume must also cancel the pending start, leaving no
            // process.
            QTRY_VERIFY_WITH_TIMEOUT(processes_mentioning("stubborn-again.example").isEmpty(), 10000);
            // Gives a wrongly started attempt time to appear before the checks.
            QTest::qWait(1000);
            // Only the first attempt's analysis pass ever ran.
            QCOMPARE(read_file(args_file).count("--dump-single-json"), 1);
            QCOMPARE(app.download_queue[0]->status, QStringLiteral("Paused"));
            QCOMPARE(cell(app, 0, 3), QStringLiteral("Paused"));
            QVERIFY(processes_mentioning("stubborn-again.example").isEmpty());
        }
        for (const char* name : {"SORVANE_YTDLP", "FAKE_YTDLP_MODE", "FAKE_YTDLP_ARGS_FILE", "FAKE_YTDLP_PIDFILE"})
            qunsetenv(name);
    }

    // The stand-in ignores SIGTERM while it "converts", so a removed task's attempt takes until
    // its SIGKILL to end: the new task's download pass must not meet the half MP3. Closing the
    // window during the conversion, or a failing conversion, leaves no half MP3 either, only
    // the download to convert again. A second task of the same link waits for the first rather
    // than take its half MP3 for done.
    void half_mp3_never_outlives_its_attempt_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("remove, then the same link again") << "remove";
        QTest::newRow("the same link twice, then pause the first") << "twice";
        QTest::newRow("window closed") << "close";
        QTest::newRow("conversion fails, then resume") << "fail";
    }
    void half_mp3_never_outlives_its_attempt()
    {
        QFETCH(QString, ending);
        qputenv("SORVANE_YTDLP", SORVANE_SOURCE_DIR "/tests/programs/fake-ytdlp/fake_ytdlp.py");
        // For the fail row the script's conversion fails; the others convert normally.
        qputenv("FAKE_YTDLP_MODE", ending == "fail" ? "converting-fails" : "converting");
        const QString save = dir->filePath("converting");
        QDir().mkpath(save);
        const QString mp3 = QDir(save).filePath("converting.mp3");
        {
            SorvaneApp app;
            app.on_language_change("English");
            app.quality_menu->setCurrentText("Audio Only (MP3)");
            app.save_entry->setText(save);
            app.url_entry->setText("https://converting.example/v");
            app.direct_download_now();
            if (ending == "fail") {
                QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[0]->status, QStringLiteral("Error"), 20000);
                // After the failed conversion only the downloaded audio is left, with no half MP3.
                QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden), QStringList{"converting.m4a"});
                // The script is switched to a succeeding conversion so the resume can finish.
                qputenv("FAKE_YTDLP_MODE", "converting");
                app.tree->setCurrentItem(app.tree->topLevelItem(0));
                app.resume_selected_task();
                QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[0]->status, QStringLiteral("Completed"), 20000);
                // The test expects the content the script writes for a finished conversion, not a
                // partial one.
                QCOMPARE(read_file(mp3), QByteArray("whole mp3"));
            } else {
                // Waits until the conversion is under way: the row says so and the MP3 has
                // appeared.
                QTRY_VERIFY_WITH_TIMEOUT(
                    cell(app, 0, 3) == translate("English", "status_merging") && QFile::exists(mp3), 20000);
            }
            if (ending == "remove") {
                app.tree->setCurrentItem(app.tree->topLevelItem(0));
                app.delete_selected_item();
                app.url_entry->setText("https://converting.example/v");
                app.direct_download_now();
                QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[0]->status, QStringLiteral("Completed"), 20000);
                // The new task must produce a whole MP3 rather than take the half one for done.
                QCOMPARE(read_file(mp3), QByteArray("whole mp3"));
            }
            if (ending == "twice") {
                const QString args_file = dir->filePath("twice-args.jsonl");
                // From here on only the second task's passes are recorded.
                qputenv("FAKE_YTDLP_ARGS_FILE", args_file.toUtf8());
                app.url_entry->setText("https://converting.example/v");
                app.direct_download_now();
                // The second task's analysis pass has run and ended; only the first converts.
                QTRY_COMPARE_WITH_TIMEOUT(read_file(args_file).count('\n'), qsizetype(1), 20000);
                // Only the first task's conversion is running; the second task waits for it.
                QTRY_COMPARE_WITH_TIMEOUT(processes_mentioning("converting.example").size(), qsizetype(1), 20000);
                qunsetenv("FAKE_YTDLP_ARGS_FILE");
                app.tree->setCurrentItem(app.tree->topLevelItem(0));
                app.pause_selected_task();
                // Once the first task is paused, the second finishes on its own.
                QTRY_COMPARE_WITH_TIMEOUT(app.download_queue[1]->status, QStringLiteral("Completed"), 20000);
                QCOMPARE(app.download_queue[0]->status, QStringLiteral("Paused"));
                QCOMPARE(read_file(mp3), QByteArray("whole mp3"));
            }
        }
        // The window is destroyed by now; closing it during the conversion leaves only the
        // downloaded audio, and every other ending leaves only the MP3.
        QCOMPARE(QDir(save).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ending == "close" ? "converting.m4a" : "converting.mp3"});
        // No process of any attempt outlives the window.
        QVERIFY(processes_mentioning("converting.example").isEmpty());
        qunsetenv("SORVANE_YTDLP");
        qunsetenv("FAKE_YTDLP_MODE");
    }

    void start_url_from_command_line_is_queued()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOCALAPPDATA", dir->filePath("cli"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        // The first link is wrapped in nested double and single quotes, which the program must
        // strip; only one task is expected, so the second argument is not queued.
        program.start(SORVANE_BINARY, {"\"'https://cli.example/watch?v=1'\"", "https://second.example/"});
        QVERIFY(program.waitForStarted());
        const QString history = dir->filePath("cli/Sorvane/queue_history.json");
        // Waits until the queue has been saved, then ends the program without waiting for its
        // downloads.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(history), 20000);
        program.kill();
        program.waitForFinished();
        const std::vector<DownloadTask> tasks = parse_queue_history(read_file(history));
        QCOMPARE(tasks.size(), size_t(1));
        QCOMPARE(tasks[0].url, QStringLiteral("https://cli.example/watch?v=1"));
        QCOMPARE(tasks[0].status, QStringLiteral("Queued"));
    }
};

SORVANE_TEST_MAIN(TestDownloadWindow)
#include "test_download_window.moc"
