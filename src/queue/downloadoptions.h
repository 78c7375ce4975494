#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "common/constants.h"

// What one download attempt needs to know, taken from the task and the window when it starts.
struct DownloadRequest
{
    QString url;
    QString quality;
    QString subtitle_choice;
    QString save_path;
    QString ffmpeg_candidate; // handed to yt-dlp only when something exists there
    QString ytdlp_program;
    SegmentedPlayerSettings player;
};

// The parallel-connection choice that the analysis pass makes.
struct LinkAnalysis
{
    int threads_count = 6;
    bool is_hls_stream = false;
};

// Line prefixes that mark our own records in yt-dlp's output.
inline constexpr const char* PROGRESS_LINE_PREFIX = "[sorvane:progress]";
inline constexpr const char* FINAL_PATH_LINE_PREFIX = "[sorvane:file]";

// Sizes up to this many bytes download over one connection.
inline constexpr double SINGLE_CONNECTION_MAX_BYTES = 157286400;

// yt-dlp's format selection for a quality choice.
QString format_for_quality(const QString& quality);

// Whether the quality choice asks for MP3 audio only.
bool is_audio_only(const QString& quality);

// The subtitle languages to fetch and embed; empty when no subtitles are wanted.
QStringList subtitle_languages(const QString& subtitle_choice, const QString& quality);

// Whether the lower-case link names the segmented-stream player or an HLS playlist.
bool is_segmented_link(const QString& url_lower, const SegmentedPlayerSettings& player);

// Connections and stream kind from the analysis pass's JSON; nullopt when that pass failed.
LinkAnalysis analyze_link(const QString& url, const SegmentedPlayerSettings& player,
                          const std::optional<QByteArray>& analysis_json);

// HTTP headers sent with every request of the download, in order.
QList<QPair<QString, QString>> download_headers(const QString& url_lower, const SegmentedPlayerSettings& player);

// yt-dlp's output template: the save folder (its "%" kept literal) joined with "%(title)s.%(ext)s".
QString output_template(const QString& save_path);

// The analysis pass's arguments: metadata only, as one JSON document on standard output.
QStringList analysis_arguments(const QString& url);

// The download pass's arguments; the link comes last, after "--".
QStringList download_arguments(const DownloadRequest& request, int threads_count);
