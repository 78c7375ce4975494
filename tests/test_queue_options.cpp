/*
 * Checks the helpers that turn a quality label, a subtitle choice, a link and optional link
 * metadata into yt-dlp arguments, then runs the real yt-dlp on a locally served clip. Each data
 * slot lists rows, and its paired slot builds a DownloadRequest through request(), calls
 * download_arguments and reads option values back with values_of. The player settings from
 * test_player drive both segmented-link detection and the extra Referer and Origin headers, so the
 * rows in headers and connections depend on those host suffixes and that brand word. Only
 * real_ytdlp_accepts_vector needs a yt-dlp executable on the path, generated media and a local
 * HTTP server.
 */
#include "queue/downloadoptions.h"
#include "support/httpserver.h"
#include "support/media.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Player settings shared by every row. Links on a host ending in either listed suffix, or
// containing the brand word anywhere, count as segmented. The third value is the origin that
// headers_data expects in the Referer header, with a trailing slash, and in the Origin header,
// without one.
SegmentedPlayerSettings test_player()
{
    return {{QStringLiteral("tube.test"), QStringLiteral("cdn-tube.test")}, QStringLiteral("tubeplay"),
            QStringLiteral("https://player.tube.test")};
}

// Every request saves to /tmp/out and runs yt-dlp, which is why download_vector's expected -o
// value starts with that folder. The url default keeps rows that don't care about the link short.
DownloadRequest request(const QString& quality, const QString& subtitles, const QString& url = "https://a.example/v")
{
    return {url, quality, subtitles, QStringLiteral("/tmp/out"), QString(), QStringLiteral("yt-dlp"), test_player()};
}

// The values that follow each occurrence of an option.
QStringList values_of(const QStringList& args, const QString& option)
{
    QStringList values;
    // Scanning stops at the "--" separator, so the link placed after it is never read as a value,
    // even when it is spelled like an option. The i + 1 bound keeps a trailing option with no
    // value from reading past the end. For example, {"-f", "x", "--", "-f", "y"} gives {"x"}.
    for (qsizetype i = 0; i + 1 < args.size() && args.at(i) != "--"; ++i)
        if (args.at(i) == option)
            values << args.at(i + 1);
    return values;
}

} // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies the rows that QFETCH
// reads in X, which then runs once per row.
class TestQueueOptions : public QObject
{
    Q_OBJECT
private slots:
    // Crosses the seven quality labels with the five subtitle choices, giving 35 rows. formats[q]
    // and languages[s] are matched to their labels by index, so each list must keep the same
    // length and order as its label list. Unknown and empty labels fall back to the best format
    // and, for subtitles, to all languages. An audio-only row expects no languages whatever
    // subtitle is chosen: Audio Only (MP3) with English Subtitle expects bestaudio/best, mp3 true
    // and an empty language list.
    void quality_and_subtitles_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("mp3");
        QTest::addColumn<QString>("languages");
        const QString best = "bestvideo+bestaudio/best";
        const QString en = "en.*,-live_chat", all = "all,-live_chat";
        const QString h1080 = "bestvideo[height<=1080]+bestaudio/best[height<=1080]/best";
        const QString h720 = "bestvideo[height<=720]+bestaudio/best[height<=720]/best";
        const QString h480 = "bestvideo[height<=480]+bestaudio/best[height<=480]/best";
        const QStringList qualities = {"Best Quality (Video + Audio)", "1080p (Full HD)", "720p (HD)", "480p (SD)",
                                       "Audio Only (MP3)", "Something else", ""};
        const QStringList formats = {best, h1080, h720, h480, "bestaudio/best", best, best};
        const QStringList subtitles = {"English Subtitle", "Auto (Any Subtitle)", "None (No Subtitle)",
                                       "Unknown choice", ""};
        const QStringList languages = {en, all, "", all, all};
        for (qsizetype q = 0; q < qualities.size(); ++q) {
            const bool audio = qualities[q] == "Audio Only (MP3)";
            for (qsizetype s = 0; s < subtitles.size(); ++s)
                QTest::addRow("%s / %s", qPrintable(qualities[q]), qPrintable(subtitles[s]))
                    << qualities[q] << subtitles[s] << formats[q] << audio << (audio ? QString() : languages[s]);
        }
    }
    // Checks the two helpers directly, then checks that the built arguments agree with them. There
    // must be exactly one -f value, and the MP3 options may appear only for audio rows. The five
    // subtitle options must be present together or absent together, depending on whether the
    // expected language list is empty.
    void quality_and_subtitles()
    {
        QFETCH(QString, quality);
        QFETCH(QString, subtitles);
        QFETCH(QString, format);
        QFETCH(bool, mp3);
        QFETCH(QString, languages);
        QCOMPARE(format_for_quality(quality), format);
        QCOMPARE(subtitle_languages(subtitles, quality).join(','), languages);

        const QStringList args = download_arguments(request(quality, subtitles), 6);
        QCOMPARE(values_of(args, "-f"), QStringList{format});
        QCOMPARE(args.contains("--extract-audio"), mp3);
        if (mp3) {
            QCOMPARE(values_of(args, "--audio-format"), QStringList{"mp3"});
            QCOMPARE(values_of(args, "--audio-quality"), QStringList{"192K"});
        }
        const bool subs = !languages.isEmpty();
        QCOMPARE(args.contains("--embed-subs"), subs);
        QCOMPARE(args.contains("--write-subs"), subs);
        QCOMPARE(args.contains("--write-auto-subs"), subs);
        QCOMPARE(values_of(args, "--sub-format"), subs ? QStringList{"srt/best"} : QStringList{});
        // The languages go in as one comma-joined value, not as one --sub-langs per language.
        QCOMPARE(values_of(args, "--sub-langs"), subs ? QStringList{languages} : QStringList{});
    }

    // Compares the whole argument list, in order, for a 720p English request with one connection,
    // so any added, removed or reordered option fails here. The link, with its space and query
    // string, must pass through unchanged after "--".
    void download_vector()
    {
        QTemporaryDir dir;
        const QString ffmpeg = dir.filePath("ffmpeg.exe");
        DownloadRequest r = request("720p (HD)", "English Subtitle", "https://x.example/a b?c=1");
        r.ffmpeg_candidate = ffmpeg;
        // The progress template and the final-path print carry the same prefixes that
        // parse_ytdlp_line looks for in test_queue_progress.
        const QString prefix = PROGRESS_LINE_PREFIX, final_prefix = FINAL_PATH_LINE_PREFIX;
        const QStringList common_head = {"--ignore-config",
                                         "-f",
                                         format_for_quality("720p (HD)"),
                                         "-o",
                                         "/tmp/out/%(title)s.%(ext)s",
                                         "--progress",
                                         "--newline",
                                         "--progress-template",
                                         "download:" + prefix + "%(progress)j"};
        // The connection count passed to download_arguments, 1 here, appears as the
        // --concurrent-fragments value.
        const QStringList common_tail = {
            "--embed-subs", "--compat-options", "no-keep-subs", "--concurrent-fragments", "1", "--no-playlist", "--continue", "--quiet", "--no-warnings",
            "--add-headers", QStringLiteral("User-Agent:") + MEDIA_USER_AGENT, "--buffer-size", "1048576", "--retries",
            "10", "--fragment-retries", "10", "--write-subs", "--write-auto-subs", "--sub-format", "srt/best",
            "--sub-langs", "en.*,-live_chat", "--print", "after_move:" + final_prefix + "%(filepath)j",
            "--no-simulate", "--", "https://x.example/a b?c=1"};
        // Nothing at the FFmpeg path: yt-dlp looks for FFmpeg itself.
        QCOMPARE(download_arguments(r, 1), common_head + common_tail);
        // An empty file is enough: once a file exists at the candidate path, the --ffmpeg-location
        // pair is inserted between the progress options and the rest.
        QFile file(ffmpeg);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(download_arguments(r, 1), common_head + (QStringList{"--ffmpeg-location", ffmpeg}) + common_tail);

        // Analysis arguments end the same way, so a link spelled like an option (here --version)
        // is still passed as a link.
        QCOMPARE(analysis_arguments("--version"), (QStringList{"--ignore-config", "--dump-single-json",
                                                               "--no-playlist", "--quiet", "--no-warnings", "--",
                                                               "--version"}));
        // A link starting with -- must still be the last argument, right after the separator, so
        // yt-dlp reads it as a link and not as an option.
        r.url = "--exec=rm -rf ~";
        QCOMPARE(download_arguments(r, 6).mid(download_arguments(r, 6).size() - 2), (QStringList{"--", r.url}));
    }

    // Rows for output_template. The folder is joined to the fixed %(title)s.%(ext)s name without
    // doubling a trailing slash, and an empty folder gives the bare name. Each % in the folder is
    // doubled so the template prints it literally: 50% becomes 50%%, and %(id)s becomes %%(id)s.
    // Non-Latin letters and apostrophes pass through unchanged.
    void template_folder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/home/u/Videos" << "/home/u/Videos/%(title)s.%(ext)s";
        QTest::newRow("trailing slash") << "/home/u/Videos/" << "/home/u/Videos/%(title)s.%(ext)s";
        QTest::newRow("empty folder") << "" << "%(title)s.%(ext)s";
        QTest::newRow("percent kept literal") << "/v/50% off %(id)s" << "/v/50%% off %%(id)s/%(title)s.%(ext)s";
        QTest::newRow("non-latin, apostrophe") << QString::fromUtf8("/v/Видео d'été 下载")
                                               << QString::fromUtf8("/v/Видео d'été 下载/%(title)s.%(ext)s");
    }
    void template_folder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(output_template(folder), expected);
    }

    // The User-Agent header is sent for every link; the player's Referer and Origin are added only
    // when a host suffix matches. A brand word in the path, or an .m3u8 link, still counts as
    // segmented but gets no player headers.
    void headers_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("segmented");
        const QStringList player = {"Referer:https://player.tube.test/", "Origin:https://player.tube.test"};
        QTest::newRow("plain link") << "https://a.example/v.mp4" << QStringList{} << false;
        QTest::newRow("first host suffix") << "https://www.tube.test/watch/1" << player << true;
        QTest::newRow("second host suffix") << "https://x.cdn-tube.test/v" << player << true;
        QTest::newRow("brand word only") << "https://mirror.example/tubeplay/v" << QStringList{} << true;
        QTest::newRow("m3u8 only") << "https://a.example/live/index.m3u8?x" << QStringList{} << true;
    }
    void headers()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, extra);
        QFETCH(bool, segmented);
        // The link is lowered before the call, so is_segmented_link receives lower-case text.
        QCOMPARE(is_segmented_link(url.toLower(), test_player()), segmented);
        const QStringList args = download_arguments(request("Best Quality (Video + Audio)", "None (No Subtitle)", url), 6);
        QCOMPARE(values_of(args, "--add-headers"), QStringList{QStringLiteral("User-Agent:") + MEDIA_USER_AGENT} + extra);
        // Upper-case links are compared in lower case.
        QCOMPARE(is_segmented_link(url.toUpper().toLower(), test_player()), segmented);
    }

    // Rows for analyze_link. A known size up to 157286400 bytes (150 × 1048576) gives one
    // connection, and one byte more gives six. A zero or non-number size counts as unknown, and
    // filesize_approx is used instead when present. With no usable size at all, a failed analysis,
    // text that is not JSON or a top-level array, the count is six. Negative sizes count as small.
    // Any sign of a segmented stream sets the HLS flag and forces six, whatever the size.
    void connections_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<bool>("analysis_ok");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("hls");
        const QString plain = "https://a.example/v";
        QTest::newRow("small known size") << plain << QByteArray("{\"filesize\": 157286400}") << true << 1 << false;
        QTest::newRow("one byte more") << plain << QByteArray("{\"filesize\": 157286401}") << true << 6 << false;
        QTest::newRow("size zero") << plain << QByteArray("{\"filesize\": 0}") << true << 6 << false;
        QTest::newRow("no size") << plain << QByteArray("{\"title\": \"x\"}") << true << 6 << false;
        QTest::newRow("size null, approx small") << plain
                                                 << QByteArray("{\"filesize\": null, \"filesize_approx\": 1000.5}")
                                                 << true << 1 << false;
        QTest::newRow("size zero, approx large")
            << plain << QByteArray("{\"filesize\": 0, \"filesize_approx\": 200000000}") << true << 6 << false;
        QTest::newRow("size as text") << plain << QByteArray("{\"filesize\": \"1000\"}") << true << 6 << false;
        QTest::newRow("negative size counts as small") << plain << QByteArray("{\"filesize\": -5}") << true << 1
                                                      << false;
        QTest::newRow("size zero, approx negative")
            << plain << QByteArray("{\"filesize\": 0, \"filesize_approx\": -1e300}") << true << 1 << false;
        QTest::newRow("analysis failed") << plain << QByteArray() << false << 6 << false;
        QTest::newRow("not json") << plain << QByteArray("ERROR: nope") << true << 6 << false;
        QTest::newRow("empty object") << plain << QByteArray("{}") << true << 6 << false;
        QTest::newRow("json array") << plain << QByteArray("[{\"filesize\": 5}]") << true << 6 << false;
        QTest::newRow("m3u8 in link, small size") << "https://a.example/x.M3U8" << QByteArray("{\"filesize\": 5}")
                                                  << true << 6 << true;
        QTest::newRow("m3u8 in link, failed analysis") << "https://a.example/x.m3u8" << QByteArray() << false << 6
                                                       << true;
        // Protocols match without regard to case (here HLS_native), and a protocol that is not
        // text, such as 3, is skipped rather than failing the row.
        QTest::newRow("hls in one format")
            << plain
            << QByteArray("{\"filesize\": 5, \"formats\": [{\"protocol\": \"https\"}, {\"protocol\": \"HLS_native\"}, "
                          "{\"protocol\": 3}]}")
            << true << 6 << true;
        // requested_formats is read only when formats is empty; the next row shows that a
        // non-empty formats list hides it, so the five-byte size gives one connection.
        QTest::newRow("m3u8 in requested formats when formats empty")
            << plain << QByteArray("{\"filesize\": 5, \"formats\": [], \"requested_formats\": [{\"protocol\": \"m3u8\"}]}")
            << true << 6 << true;
        QTest::newRow("requested formats ignored when formats given")
            << plain
            << QByteArray("{\"filesize\": 5, \"formats\": [{\"protocol\": \"https\"}], "
                          "\"requested_formats\": [{\"protocol\": \"m3u8\"}]}")
            << true << 1 << false;
        // A DASH protocol inside formats does not mark the stream, but the same protocol on the
        // top-level record does, as the next row shows.
        QTest::newRow("dash only on formats does not count")
            << plain << QByteArray("{\"filesize\": 5, \"formats\": [{\"protocol\": \"http_dash_segments\"}]}") << true
            << 1 << false;
        QTest::newRow("dash on the link's protocol") << plain
                                                     << QByteArray("{\"filesize\": 5, \"protocol\": \"http_dash_segments\"}")
                                                     << true << 6 << true;
        QTest::newRow("hls on the link's protocol") << plain
                                                    << QByteArray("{\"filesize\": 5, \"protocol\": \"m3u8_native+https\"}")
                                                    << true << 6 << true;
        // A plain string in formats is not read as a protocol, even when it says m3u8.
        QTest::newRow("format that is not a record")
            << plain << QByteArray("{\"filesize\": 5, \"formats\": [\"m3u8\"]}") << true << 6 << false;
        // Host-suffix and brand-word matches mark the stream just as an .m3u8 link does, so they
        // keep six connections despite a five-byte size. The brand word is matched without regard
        // to case.
        QTest::newRow("first suffix, small size") << "https://www.tube.test/v/1" << QByteArray("{\"filesize\": 5}")
                                                  << true << 6 << true;
        QTest::newRow("second suffix, small size") << "https://cdn-tube.test/v/1" << QByteArray("{\"filesize\": 5}")
                                                   << true << 6 << true;
        QTest::newRow("brand word, small size") << "https://other.example/TubePlay/1"
                                                << QByteArray("{\"filesize\": 5}") << true << 6 << true;
    }
    // The metadata is passed only when analysis_ok is set, so failed rows hand analyze_link an
    // empty optional rather than an empty byte array. The chosen count must then reach
    // --concurrent-fragments as its only value.
    void connections()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, meta);
        QFETCH(bool, analysis_ok);
        QFETCH(int, threads);
        QFETCH(bool, hls);
        const LinkAnalysis a = analyze_link(url, test_player(), analysis_ok ? std::optional(meta) : std::nullopt);
        QCOMPARE(a.threads_count, threads);
        QCOMPARE(a.is_hls_stream, hls);
        QCOMPARE(values_of(download_arguments(request("720p (HD)", "None (No Subtitle)", url), a.threads_count),
                           "--concurrent-fragments"),
                 QStringList{QString::number(threads)});
    }

    // yt-dlp 2023.03.04 takes every option we build, for every quality and subtitle choice.
    void real_ytdlp_accepts_vector_data()
    {
        // The four video qualities with English subtitles expect an .mp4 file and the audio row an
        // .mp3. The other two subtitle choices are tried with 720p.
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("subtitles");
        QTest::addColumn<QString>("extension");
        for (const char* q : {"Best Quality (Video + Audio)", "1080p (Full HD)", "720p (HD)", "480p (SD)"})
            QTest::newRow(q) << q << "English Subtitle" << "mp4";
        QTest::newRow("Audio Only (MP3)") << "Audio Only (MP3)" << "English Subtitle" << "mp3";
        QTest::newRow("Auto (Any Subtitle)") << "720p (HD)" << "Auto (Any Subtitle)" << "mp4";
        QTest::newRow("None (No Subtitle)") << "720p (HD)" << "None (No Subtitle)" << "mp4";
    }
    // Runs the real yt-dlp against a clip served by a local HTTP server, writing into a fresh
    // folder with six connections.
    void real_ytdlp_accepts_vector()
    {
        QFETCH(QString, quality);
        QFETCH(QString, subtitles);
        QFETCH(QString, extension);
        const TestMedia media = test_media();
        QVERIFY2(media.error.isEmpty(), qPrintable(media.error));
        TestHttpServer server;
        serve_mp4(server, "/v/clip.mp4", media.mp4);
        QTemporaryDir out;
        DownloadRequest r = request(quality, subtitles, server.url("/v/clip.mp4"));
        r.save_path = out.path();
        QProcess ytdlp;
        ytdlp.start("yt-dlp", download_arguments(r, 6));
        // The 120 s limit fails the row instead of blocking the run; on a non-zero exit, the
        // standard error text becomes the failure message.
        QVERIFY(ytdlp.waitForFinished(120000));
        const QByteArray err = ytdlp.readAllStandardError();
        QVERIFY2(ytdlp.exitCode() == 0, err.constData());
        // The final path is printed as JSON, hence the quotes. Exactly one such line must appear,
        // and the folder must then hold only the finished file, so no subtitle files or leftover
        // parts may remain.
        QCOMPARE(QString::fromUtf8(ytdlp.readAllStandardOutput()).split('\n').filter(FINAL_PATH_LINE_PREFIX),
                 QStringList{FINAL_PATH_LINE_PREFIX + ("\"" + out.filePath("clip." + extension) + "\"")});
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"clip." + extension});
    }
};

// The moc file included after this supplies the meta-object code that Q_OBJECT needs for a class
// declared in a .cpp file; without it, the slots are not found as tests.
SORVANE_TEST_MAIN(TestQueueOptions)
#include "test_queue_options.moc"
