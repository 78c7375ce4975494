/*
 * Builds the test media with the ffmpeg program once per recipe in a shared cache folder,
 * describes the resulting files by reading the HLS playlist, and registers routes that serve them
 * from a TestHttpServer. test_media_in is the entry point: it reuses a finished folder, or builds
 * one aside and renames it into place, then hands the folder to describe.
 */
#include "support/media.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/httpserver.h"

namespace {

// Bump when the recipe changes, so that an old cache is not reused.
const QString RECIPE = QStringLiteral("v2");

// Runs ffmpeg quietly, without reading stdin and overwriting outputs, and fills *error with the
// arguments and the merged output on failure.
bool run_ffmpeg(const QStringList& args, QString* error)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                       QStringLiteral("-nostdin"), QStringLiteral("-y")}
                                               + args);
    // A run longer than two minutes, a crash or a non-zero exit code all count as failure.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg %1 failed: %2").arg(args.join(' '), QString::fromLocal8Bit(ffmpeg.readAll()));
        return false;
    }
    return true;
}

bool make_media(const QString& dir, QString* error)
{
    // A keyframe every 8 frames lets the HLS muxer cut half-second segments.
    if (!run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=22050", "-t", "2", "-c:v", "libx264", "-preset", "ultrafast",
                     "-g", "8", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "48k", "-shortest", dir + "/clip.mp4"},
                    error))
        return false;
    // Ten seconds encoded once and repeated by stream copy: made in well under a second.
    if (!run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "10", "-ac", "1", "-c:a", "aac",
                     "-b:a", "32k", dir + "/ten-seconds.m4a"},
                    error)
        || !run_ffmpeg({"-stream_loop", "59", "-i", dir + "/ten-seconds.m4a", "-c", "copy", dir + "/long-audio.m4a"}, error))
        return false;
    // The hls subfolder must exist before ffmpeg writes the segments into it.
    QDir(dir).mkdir(QStringLiteral("hls"));
    return run_ffmpeg({"-i", dir + "/clip.mp4", "-c", "copy", "-f", "hls", "-hls_time", "0.5", "-hls_list_size", "0",
                       "-hls_segment_filename", dir + "/hls/seg%03d.ts", dir + "/hls/index.m3u8"},
                      error);
}

// Each non-empty playlist line not starting with '#' is a segment name relative to the hls folder,
// kept in playlist order; error is set when the clip, the long audio or every segment is missing.
TestMedia describe(const QString& dir)
{
    TestMedia media;
    media.mp4 = dir + QStringLiteral("/clip.mp4");
    media.hls_playlist = dir + QStringLiteral("/hls/index.m3u8");
    media.long_audio = dir + QStringLiteral("/long-audio.m4a");
    QFile playlist(media.hls_playlist);
    if (playlist.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : playlist.readAll().split('\n')) {
            const QByteArray name = line.trimmed();
            if (!name.isEmpty() && !name.startsWith('#'))
                media.hls_segments.append(dir + QStringLiteral("/hls/") + QString::fromUtf8(name));
        }
    }
    if (!QFileInfo::exists(media.mp4) || !QFileInfo::exists(media.long_audio) || media.hls_segments.isEmpty())
        media.error = QStringLiteral("media missing in ") + dir;
    return media;
}

} // namespace

TestMedia test_media_in(const QString& cache_dir)
{
    // The recipe name is part of the path, so a changed recipe builds into a new folder and never
    // reads the old one.
    const QString final_dir = cache_dir + QLatin1Char('/') + RECIPE;
    if (QFileInfo::exists(final_dir))
        return describe(final_dir);
    QDir().mkpath(cache_dir);
    // Built aside and renamed into place whole: a racing test program either wins the rename or
    // finds the finished folder.
    QTemporaryDir scratch(cache_dir + QStringLiteral("/building-XXXXXX"));
    TestMedia failed;
    if (!scratch.isValid()) {
        failed.error = QStringLiteral("cannot make a folder in ") + cache_dir;
        return failed;
    }
    // On failure the scratch folder is removed with its partial files, and the error from
    // run_ffmpeg is returned.
    if (!make_media(scratch.path(), &failed.error))
        return failed;
    // When the rename fails because another program placed its folder first, scratch is removed
    // and that other folder is described instead.
    if (QDir().rename(scratch.path(), final_dir))
        scratch.setAutoRemove(false);
    return describe(final_dir);
}

void serve_mp4(TestHttpServer& server, const QString& url_path, const QString& file, qint64 throttle)
{
    HttpResponse response;
    response.file_path = file;
    response.headers = {{"Content-Type", "video/mp4"}};
    response.throttle_bytes_per_sec = throttle;
    server.route(url_path, response);
}

void serve_hls(TestHttpServer& server, const QString& url_dir, const TestMedia& media)
{
    HttpResponse playlist;
    playlist.file_path = media.hls_playlist;
    playlist.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
    server.route(url_dir + QStringLiteral("/index.m3u8"), playlist);
    for (const QString& segment : media.hls_segments) {
        HttpResponse part;
        part.file_path = segment;
        part.headers = {{"Content-Type", "video/mp2t"}};
        // Each segment is routed beside the playlist under its file name, which is the relative
        // name the playlist gives for it.
        server.route(url_dir + QLatin1Char('/') + QFileInfo(segment).fileName(), part);
    }
}
