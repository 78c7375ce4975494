/*
 * Turns a download request into yt-dlp command lines and reads the analysis pass's JSON.
 * analysis_arguments asks for one JSON document about the link. analyze_link reads that document
 * to decide whether the stream is segmented and how many connections to use. download_arguments
 * then builds the download command from the quality, folder, subtitle choice, headers and that
 * connection count. The segmented-link test on the URL text seeds the analysis result, and it
 * stands alone when the analysis fails or gives unreadable data.
 */
#include "queue/downloadoptions.h"

#include <string>
#include <utility>

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "common/utf8text.h"

namespace {

// Quality texts are compared exactly; any other text, unknown ones included, counts as a video
// choice.
const QString AUDIO_ONLY = QStringLiteral("Audio Only (MP3)");

// The lower-case text of a "protocol" value; other types count as no protocol.
QString protocol_of(const nlohmann::json& record)
{
    const auto it = record.find("protocol");
    if (it == record.end() || !it->is_string())
        return {};
    return utf8_text(it->get_ref<const std::string&>()).toLower();
}

double size_field(const nlohmann::json& meta, const char* key)
{
    const auto it = meta.find(key);
    // A missing or non-numeric size gives 0, which analyze_link treats as unknown.
    return it != meta.end() && it->is_number() ? it->get<double>() : 0;
}

// The field when it holds a value that counts as true (not null, false, 0, "", [] or {}).
const nlohmann::json* truthy_field(const nlohmann::json& record, const char* key)
{
    const auto it = record.find(key);
    // For example, "formats": [] counts as absent, so analyze_link goes on to try
    // "requested_formats".
    if (it == record.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())
        || (it->is_number() && it->get<double>() == 0) || (it->is_string() && it->get<std::string>().empty())
        || (it->is_structured() && it->empty()))
        return nullptr;
    return &*it;
}

bool contains_player_host(const QString& url_lower, const SegmentedPlayerSettings& player)
{
    // Empty suffixes are skipped, since every URL contains the empty string.
    for (const QString& suffix : player.host_suffixes)
        if (!suffix.isEmpty() && url_lower.contains(suffix))
            return true;
    return false;
}

} // namespace

QString format_for_quality(const QString& quality)
{
    if (quality == AUDIO_ONLY)
        return QStringLiteral("bestaudio/best");
    // For example, "720p (HD)" gives "bestvideo[height<=720]+bestaudio/best[height<=720]/best",
    // while an unmatched text falls through to the unlimited format.
    static const std::pair<QLatin1String, int> heights[] = {
        {QLatin1String("1080p (Full HD)"), 1080}, {QLatin1String("720p (HD)"), 720}, {QLatin1String("480p (SD)"), 480}};
    for (const auto& [name, height] : heights)
        if (quality == name)
            return QStringLiteral("bestvideo[height<=%1]+bestaudio/best[height<=%1]/best").arg(height);
    return QStringLiteral("bestvideo+bestaudio/best");
}

bool is_audio_only(const QString& quality)
{
    return quality == AUDIO_ONLY;
}

QStringList subtitle_languages(const QString& subtitle_choice, const QString& quality)
{
    // An MP3 gets no subtitles, whatever the subtitle choice.
    if (is_audio_only(quality) || subtitle_choice == QLatin1String("None (No Subtitle)"))
        return {};
    if (subtitle_choice == QLatin1String("English Subtitle"))
        return {QStringLiteral("en.*"), QStringLiteral("-live_chat")};
    // Any other choice, unknown text included, asks for every language; "-live_chat" leaves out
    // the live-chat track.
    return {QStringLiteral("all"), QStringLiteral("-live_chat")};
}

bool is_segmented_link(const QString& url_lower, const SegmentedPlayerSettings& player)
{
    // An empty brand word is skipped, for the same reason as empty host suffixes.
    return contains_player_host(url_lower, player) || (!player.brand_word.isEmpty() && url_lower.contains(player.brand_word))
           || url_lower.contains(QLatin1String("m3u8"));
}

LinkAnalysis analyze_link(const QString& url, const SegmentedPlayerSettings& player,
                          const std::optional<QByteArray>& analysis_json)
{
    LinkAnalysis result;
    // The result from the URL text alone is kept whenever the JSON is missing or unusable.
    result.is_hls_stream = is_segmented_link(url.toLower(), player);
    if (!analysis_json)
        return result;
    const nlohmann::json meta =
        nlohmann::json::parse(analysis_json->constBegin(), analysis_json->constEnd(), nullptr, false);
    if (!meta.is_object() || meta.empty())
        return result;

    const QString protocol = protocol_of(meta);
    if (protocol.contains(QLatin1String("m3u8")) || protocol.contains(QLatin1String("hls"))
        || protocol.contains(QLatin1String("dash")))
        result.is_hls_stream = true;

    const nlohmann::json* formats = truthy_field(meta, "formats");
    if (!formats)
        formats = truthy_field(meta, "requested_formats");
    if (formats) {
        // Anything but a list of records is unexpected data: the pass counts as failed.
        if (!formats->is_array())
            return result;
        for (const nlohmann::json& format : *formats) {
            if (!format.is_object())
                return result;
            const QString p = protocol_of(format);
            // Only the top-level protocol also counts "dash". The scan stops at the first
            // segmented format, so records after it are not checked.
            if (p.contains(QLatin1String("m3u8")) || p.contains(QLatin1String("hls"))) {
                result.is_hls_stream = true;
                break;
            }
        }
    }

    double size = size_field(meta, "filesize");
    if (size == 0)
        size = size_field(meta, "filesize_approx");
    // Any size but zero counts as known, a negative one as small.
    result.threads_count = size != 0 && size <= SINGLE_CONNECTION_MAX_BYTES && !result.is_hls_stream ? 1 : 6;
    return result;
}

QList<QPair<QString, QString>> download_headers(const QString& url_lower, const SegmentedPlayerSettings& player)
{
    // Player hosts also get a Referer, which is the origin with a trailing slash, and an Origin
    // without one.
    QList<QPair<QString, QString>> headers = {{QStringLiteral("User-Agent"), QString::fromLatin1(MEDIA_USER_AGENT)}};
    if (contains_player_host(url_lower, player)) {
        headers.append({QStringLiteral("Referer"), player.origin + QLatin1Char('/')});
        headers.append({QStringLiteral("Origin"), player.origin});
    }
    return headers;
}

QString output_template(const QString& save_path)
{
    // yt-dlp reads "%" in the whole template as its own syntax; a folder named "50% %(id)s"
    // would otherwise be rewritten into another folder.
    QString folder = save_path;
    // For example, "/home/a/50% off" becomes "/home/a/50%% off/%(title)s.%(ext)s".
    folder.replace(QLatin1Char('%'), QLatin1String("%%"));
    const QString name = QStringLiteral("%(title)s.%(ext)s");
    // With no folder, the bare name is relative to the working folder of yt-dlp.
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QStringList analysis_arguments(const QString& url)
{
    // "--" ends the options, so a URL that begins with "-" is not read as one.
    return {QStringLiteral("--ignore-config"), QStringLiteral("--dump-single-json"), QStringLiteral("--no-playlist"),
            QStringLiteral("--quiet"),         QStringLiteral("--no-warnings"),      QStringLiteral("--"),
            url};
}

QStringList download_arguments(const DownloadRequest& request, int threads_count)
{
    // The prefix on each JSON progress record lets the line parser tell those records apart from
    // any other output.
    QStringList args = {QStringLiteral("--ignore-config"),
                        QStringLiteral("-f"),
                        format_for_quality(request.quality),
                        QStringLiteral("-o"),
                        output_template(request.save_path),
                        QStringLiteral("--progress"),
                        QStringLiteral("--newline"),
                        QStringLiteral("--progress-template"),
                        QStringLiteral("download:%1%(progress)j").arg(QLatin1String(PROGRESS_LINE_PREFIX))};
    // The FFmpeg path is passed only when the file exists.
    if (!request.ffmpeg_candidate.isEmpty() && QFileInfo::exists(request.ffmpeg_candidate))
        args << QStringLiteral("--ffmpeg-location") << request.ffmpeg_candidate;
    if (is_audio_only(request.quality))
        args << QStringLiteral("--extract-audio") << QStringLiteral("--audio-format") << QStringLiteral("mp3")
             << QStringLiteral("--audio-quality") << QStringLiteral("192K");
    const QStringList languages = subtitle_languages(request.subtitle_choice, request.quality);
    // Without the compat option, --write-subs would keep the subtitle files beside the video.
    if (!languages.isEmpty())
        args << QStringLiteral("--embed-subs") << QStringLiteral("--compat-options") << QStringLiteral("no-keep-subs");
    // The connection count comes from analyze_link: 1 for small known sizes, otherwise 6.
    args << QStringLiteral("--concurrent-fragments") << QString::number(threads_count)
         << QStringLiteral("--no-playlist") << QStringLiteral("--continue") << QStringLiteral("--quiet")
         << QStringLiteral("--no-warnings");
    // Each header goes in as "Name:Value", for example "User-Agent:" followed by the agent text.
    for (const auto& [name, value] : download_headers(request.url.toLower(), request.player))
        args << QStringLiteral("--add-headers") << name + QLatin1Char(':') + value;
    args << QStringLiteral("--buffer-size") << QStringLiteral("1048576") << QStringLiteral("--retries")
         << QStringLiteral("10") << QStringLiteral("--fragment-retries") << QStringLiteral("10");
    if (!languages.isEmpty())
        args << QStringLiteral("--write-subs") << QStringLiteral("--write-auto-subs") << QStringLiteral("--sub-format")
             << QStringLiteral("srt/best") << QStringLiteral("--sub-langs") << languages.join(QLatin1Char(','));
    // JSON form, so that any character of the path (even a line break in a folder name) survives.
    args << QStringLiteral("--print") << QStringLiteral("after_move:%1%(filepath)j").arg(QLatin1String(FINAL_PATH_LINE_PREFIX))
         << QStringLiteral("--no-simulate") << QStringLiteral("--") << request.url;
    return args;
}
