#pragma once

#include <QString>
#include <QStringList>

class TestHttpServer;

// Media made by FFmpeg for download tests: a two-second clip with video and audio, the same
// clip as an HLS playlist with its segments, and ten minutes of mono AAC whose conversion to MP3
// takes a few seconds. Nothing of it is committed.
struct TestMedia
{
    QString mp4;
    QString long_audio; // .m4a
    QString hls_playlist;
    QStringList hls_segments; // in playlist order
    QString error;            // why the media could not be made; empty when they exist
};

// Makes the media once into cache_dir (shared by all test programs of a build, safe when
// several start at once) and returns them.
TestMedia test_media_in(const QString& cache_dir);

#ifdef SORVANE_BUILD_DIR
// The media in this build folder's cache.
inline TestMedia test_media()
{
    return test_media_in(QStringLiteral(SORVANE_BUILD_DIR "/test-media"));
}
#endif

// Serves a media file under url_path as video/mp4, optionally throttled (bytes per second).
void serve_mp4(TestHttpServer& server, const QString& url_path, const QString& file, qint64 throttle = 0);

// Serves the HLS playlist as url_dir + "/index.m3u8" with its segments beside it.
void serve_hls(TestHttpServer& server, const QString& url_dir, const TestMedia& media);
