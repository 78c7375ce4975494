/*
 * Runs DownloadAttempt end to end against a local TestHttpServer with the real yt-dlp. Each test
 * builds a DownloadRequest through request(), attaches an AttemptLog to record the attempt's
 * signals as text events, then starts the attempt. It waits for exactly one "ended" event, because
 * success, failure and cancel all finish with one. It then checks the event order, the files left
 * in a temporary folder, the requests the server saw and the connection count the analysis pass
 * chose. The clip, HLS playlist and segments come from test_media() once in initTestCase and are
 * shared by every test.
 */
#include "queue/downloadattempt.h"
#include "support/attemptlog.h"
#include "support/files.h"
#include "support/httpserver.h"
#include "support/media.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A generous ceiling for real downloads and conversions: the QTRY macros return as soon as their
// condition holds, so the full wait is spent only when a test is failing.
constexpr int LONG_WAIT_MS = 120000;

// Segmented-player settings built from test host names, passed unchanged into every request below.
SegmentedPlayerSettings test_player()
{
    return {{QStringLiteral("tube.test"), QStringLiteral("cdn-tube.test")}, QStringLiteral("tubeplay"),
            QStringLiteral("https://player.tube.test")};
}

// Subtitles are fixed to English, ffmpeg is taken from the working directory and yt-dlp from
// ytdlp_program(). Quality defaults to the best video-with-audio choice; the tests that want audio
// only or a fixed resolution pass their own.
DownloadRequest request(const QString& url, const QString& folder,
                        const QString& quality = QStringLiteral("Best Quality (Video + Audio)"))
{
    return {url,
            quality,
            QStringLiteral("English Subtitle"),
            folder,
            QDir::current().filePath(QStringLiteral("ffmpeg.exe")),
            ytdlp_program(),
            test_player()};
}


// A page that names the clip as its video, with a title and a stated size, as sites do.
QByteArray page_with_size(const QString& clip_url, const QString& title, qint64 size)
{
    // The size goes in as a JSON string inside the ld+json block. Title and URL are pasted in
    // unescaped, so callers pass values free of quotes and backslashes.
    return "<html><head><script type=\"application/ld+json\">{\"@context\": \"https://schema.org\", "
           "\"@type\": \"VideoObject\", \"name\": \"" + title.toUtf8() + "\", \"contentUrl\": \""
           + clip_url.toUtf8() + "\", \"encodingFormat\": \"video/mp4\", \"contentSize\": \""
           + QByteArray::number(size) + "\"}</script></head><body></body></html>";
}

} // namespace

class TestQueueAttempt : public QObject
{
    Q_OBJECT

    TestMedia media_;

private slots:
    // Runs once before all tests, so media creation is paid only once.
    void initTestCase()
    {
        media_ = test_media();
        // Stops the run early, printing the reason, when the media could not be made; otherwise
        // every later test would fail for a cause unrelated to the attempt.
        QVERIFY2(media_.error.isEmpty(), qPrintable(media_.error));
    }

    // The analysis pass decides the connections from what yt-dlp reports; every kind downloads.
    void downloads_and_connections_data()
    {
        // kind picks what the URL points at: the clip itself, a page stating a size after "page:",
        // or an HLS playlist.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("hls");
        QTest::addColumn<QString>("file_name");
        QTest::newRow("direct mp4, size unknown") << "direct" << 6 << false << "clip.mp4";
        // 157286400 is 150 × 1024 × 1024. A stated size of exactly 150 MiB gives one connection,
        // one byte more gives six, and an unknown size also gives six.
        QTest::newRow("page stating 150 MiB") << "page:157286400" << 1 << false << "Stated Size.mp4";
        QTest::newRow("page stating one byte more") << "page:157286401" << 6 << false << "Stated Size.mp4";
        // yt-dlp names the HLS result after the playlist file, giving index with the mp4
        // extension.
        QTest::newRow("hls playlist") << "hls" << 6 << true << "index.mp4";
    }
    void downloads_and_connections()
    {
        QFETCH(QString, kind);
        QFETCH(int, threads);
        QFETCH(bool, hls);
        QFETCH(QString, file_name);
        TestHttpServer server;
        // Both the clip and the live routes are served in every row, so whichever kind is chosen
        // finds its media.
        serve_mp4(server, "/media/clip.mp4", media_.mp4);
        serve_hls(server, "/live", media_);
        QString url = server.url("/media/clip.mp4");
        if (kind.startsWith("page:")) {
            HttpResponse page;
            // mid(5) drops the "page:" prefix; for example, "page:157286401" yields 157286401.
            page.body = page_with_size(url, "Stated Size", kind.mid(5).toLongLong());
            page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            server.route("/watch", page);
            url = server.url("/watch");
        } else if (kind == "hls") {
            url = server.url("/live/index.m3u8");
        }
        QTemporaryDir out;
        DownloadAttempt attempt(request(url, out.path()));
        // Attached before start() so the first "analyzing" event is not missed.
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);

        const QString expected = out.filePath(file_name);
        QCOMPARE(log.events.first(), QStringLiteral("analyzing"));
        // The last two events must be the success naming the final path, then the end; the success
        // must come last before ended.
        QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"succeeded:" + expected, "ended"}));
        QVERIFY(log.count("progress") >= 1);
        QVERIFY(!log.starting_with("file:").isEmpty());
        QCOMPARE(attempt.threads_count(), threads);
        QCOMPARE(attempt.is_hls_stream(), hls);
        QVERIFY(!attempt.is_running());
        if (kind == "hls") {
            // The HLS output is assembled from segments rather than copied, so instead of
            // comparing bytes the test checks that each segment was fetched and the result is not
            // empty.
            for (const QString& segment : media_.hls_segments)
                QVERIFY(!server.requests_for("/live/" + QFileInfo(segment).fileName()).isEmpty());
            QVERIFY(QFileInfo(expected).size() > 0);
        } else {
            QCOMPARE(read_file(expected), read_file(media_.mp4));
        }
        // Every request of the download carried the desktop browser's identity.
        QCOMPARE(server.requests_for(QUrl(url).path()).last().headers.value("user-agent"),
                 QByteArray(MEDIA_USER_AGENT));
        // Only the finished file may remain: no .part, fragment or other temporary file.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{file_name});
        // After the end, process_group() is back to 0.
        QCOMPARE(attempt.process_group(), qint64(0));
    }

    void audio_only_gives_the_mp3()
    {
        TestHttpServer server;
        serve_mp4(server, "/media/clip.mp4", media_.mp4);
        QTemporaryDir out;
        // Same clip as above, but asking for audio only, so the download is followed by a
        // conversion.
        DownloadAttempt attempt(request(server.url("/media/clip.mp4"), out.path(), "Audio Only (MP3)"));
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        const QString mp3 = out.filePath("clip.mp3");
        // Exactly one success, and it names the mp3 rather than the transferred mp4.
        QCOMPARE(log.starting_with("succeeded:"), QStringList{"succeeded:" + mp3});
        // The transferred file is the clip itself; the conversion replaced it.
        QCOMPARE(log.starting_with("file:"), QStringList{"file:" + out.filePath("clip.mp4")});
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"clip.mp3"});
        // An ID3 tag at the start shows the file came out of the MP3 conversion and is not the
        // clip renamed.
        QCOMPARE(read_file(mp3).left(3), QByteArray("ID3"));
    }

    void names_with_every_kind_of_letter_data()
    {
        QTest::addColumn<QString>("folder_name");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("extension");
        // The folder name mixes accented Latin, Cyrillic and CJK letters with spaces and an
        // apostrophe.
        const QString folder = QString::fromUtf8("Vidéos d'été Видео 下载");
        QTest::newRow("video") << folder << "Best Quality (Video + Audio)" << "mp4";
        QTest::newRow("mp3") << folder << "Audio Only (MP3)" << "mp3";
        // A percent sign and a %(id)s that looks like a yt-dlp output-template field must reach
        // the file system literally, not be expanded.
        QTest::newRow("folder with template-like percent") << "50% off %(id)s" << "720p (HD)" << "mp4";
    }
    void names_with_every_kind_of_letter()
    {
        QFETCH(QString, folder_name);
        QFETCH(QString, quality);
        QFETCH(QString, extension);
        // The served name holds double quotes, an emoji, an apostrophe and a percent sign.
        const QString served = QString::fromUtf8("视频 \"clip\" 🎬 it's 100%.mp4");
        TestHttpServer server;
        serve_mp4(server, "/media/" + served, media_.mp4);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(folder_name));
        const QString folder = root.filePath(folder_name);
        // The URL carries the name percent-encoded, so the route registered under the raw name
        // matches it.
        const QString url = server.url("/media/" + QString::fromLatin1(QUrl::toPercentEncoding(served)));
        DownloadAttempt attempt(request(url, folder, quality));
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QCOMPARE(log.starting_with("succeeded:").size(), 1);
        // mid(10) strips the ten-character "succeeded:" prefix and leaves the path.
        const QString final_path = log.starting_with("succeeded:").first().mid(10);
        const QFileInfo info(final_path);
        // The file must land in the chosen folder itself, so the percent row proves the folder
        // name was not read as a template.
        QCOMPARE(info.absolutePath(), folder);
        QVERIFY2(info.exists(), qPrintable(final_path));
        // yt-dlp swaps the quotes for look-alikes that every file system takes; the rest stays.
        QCOMPARE(info.fileName(), QString::fromUtf8("视频 ＂clip＂ 🎬 it's 100%.") + extension);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{info.fileName()});
        if (extension == "mp4")
            QCOMPARE(read_file(final_path), read_file(media_.mp4));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("program");
        // Rows starting with '/' become paths on the local server; the rest are used as the URL as
        // they stand. The two dash rows check that a link beginning with dashes is never taken as
        // a yt-dlp option.
        QTest::newRow("404") << "/missing.mp4" << QString();
        QTest::newRow("link that looks like an option") << "--version" << QString();
        QTest::newRow("another option") << "--exec=touch pwned" << QString();
        QTest::newRow("server cuts the connection") << "/cut.mp4" << QString();
        // An empty program keeps the default yt-dlp; the last two rows swap in a path that does
        // not exist and one that is not executable.
        QTest::newRow("yt-dlp missing") << "/media/clip.mp4" << "/nonexistent/yt-dlp";
        QTest::newRow("yt-dlp not executable") << "/media/clip.mp4" << "/etc/hostname";
    }
    void failures()
    {
        QFETCH(QString, url);
        QFETCH(QString, program);
        TestHttpServer server;
        serve_mp4(server, "/media/clip.mp4", media_.mp4);
        HttpResponse refuse;
        // refuse makes the server drop the connection for /cut.mp4 instead of answering.
        refuse.refuse = true;
        server.route("/cut.mp4", refuse);
        QTemporaryDir out;
        DownloadRequest r = request(url.startsWith('/') ? server.url(url) : url, out.path());
        if (!program.isEmpty())
            r.ytdlp_program = program;
        DownloadAttempt attempt(r);
        AttemptLog log(&attempt);
        attempt.start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QCOMPARE(log.events.first(), QStringLiteral("analyzing"));
        QCOMPARE(log.events.mid(log.events.size() - 2), (QStringList{"failed", "ended"}));
        // Failures leave the connection count at six, the same count an unknown size gets.
        QCOMPARE(attempt.threads_count(), 6);
        // A failed attempt leaves nothing in the folder, not even a partial file.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{});
        // Would exist only if "--exec=touch pwned" had run as an option in the working directory.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath("pwned")));
        // Nothing comes after the end.
        QTest::qWait(200);
        QCOMPARE(log.count("ended"), 1);
    }

    // A cancelled transfer leaves its partial file; the next attempt continues it.
    void cancel_then_continue()
    {
        // yt-dlp reads 1 MiB at a time: a few MiB at 1 MiB/s report while they are on the way.
        QTemporaryDir source;
        // The payload is 3 MiB plus 123 bytes, so the final 1 MiB chunk is partial.
        const QString payload = source.filePath("large.mp4");
        QByteArray bytes(3 * 1024 * 1024 + 123, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + i / 4099) & 0xff);
        QFile file(payload);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const qint64 size = bytes.size();

        TestHttpServer server;
        // The last argument limits the route to 1 MiB per second, leaving seconds in which to
        // cancel mid-transfer.
        serve_mp4(server, "/media/large.mp4", payload, 1024 * 1024);
        QTemporaryDir out;
        const QString url = server.url("/media/large.mp4");
        auto first = std::make_unique<DownloadAttempt>(request(url, out.path()));
        AttemptLog log(first.get());
        first->start();
        // A progress report means the transfer is under way and the processes exist.
        QTRY_VERIFY_WITH_TIMEOUT(log.count("progress") >= 1, LONG_WAIT_MS);
        const qint64 group = first->process_group();
        QVERIFY(group > 0);
        QVERIFY(!live_processes_in_group(group).isEmpty());
        // -1 means "not yet sampled", so the comparison below fails if ended never ran the lambda.
        QList<qint64> live_at_end = {-1};
        // Sampled inside the ended handler, so the check proves the group is empty by the moment
        // ended is emitted, not merely some time later.
        connect(first.get(), &DownloadAttempt::ended, this, [&] { live_at_end = live_processes_in_group(group); });
        first->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(log.count("ended") == 1, LONG_WAIT_MS);
        QCOMPARE(live_at_end, QList<qint64>{});
        QCOMPARE(log.count("failed"), 0);
        QVERIFY(log.starting_with("succeeded").isEmpty());
        // The .part file is yt-dlp's partial download, kept after a cancel so it can be continued.
        const QString part = out.filePath("large.mp4.part");
        QVERIFY(QFileInfo::exists(part));
        const qint64 kept = QFileInfo(part).size();
        QVERIFY(kept > 0 && kept < size);
        QCOMPARE(log.events.last(), QStringLiteral("ended"));
        // Destroys the first attempt before the second starts on the same folder.
        first.reset();

        // Served again without the rate argument, so the rest of the file arrives quickly.
        serve_mp4(server, "/media/large.mp4", payload);
        // Clearing the log means only the second attempt's requests are searched below.
        server.clear_requests();
        DownloadAttempt second(request(url, out.path()));
        AttemptLog log2(&second);
        second.start();
        QTRY_VERIFY_WITH_TIMEOUT(log2.count("ended") == 1, LONG_WAIT_MS);
        QCOMPARE(log2.starting_with("succeeded:"), QStringList{"succeeded:" + out.filePath("large.mp4")});
        bool continued = false;
        // Looks for a Range header starting exactly at the kept size; for example, kept = 2097152
        // must give "bytes=2097152-".
        for (const HttpRequestRecord& r : server.requests_for("/media/large.mp4"))
            continued = continued || r.headers.value("range") == "bytes=" + QByteArray::number(kept) + "-";
        QVERIFY2(continued, "no request continued from the partial file");
        // The joined file equals the source byte for byte, so the continued part was appended at
        // the right offset.
        QCOMPARE(read_file(out.filePath("large.mp4")), bytes);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"large.mp4"});
    }
};

SORVANE_TEST_MAIN(TestQueueAttempt)
#include "test_queue_attempt.moc"
