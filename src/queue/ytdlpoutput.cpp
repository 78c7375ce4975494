/*
 * Classifies lines of the download pass's output. Only lines carrying the progress or final-path
 * prefix are recognised, optionally after a numeric "N: " tag, and the JSON after the prefix is
 * decoded.
 */
#include "queue/ytdlpoutput.h"

#include <string>

#include "common/utf8text.h"
#include "queue/downloadoptions.h"

namespace {

// The text after our prefix; yt-dlp puts "N: " before progress lines when it shows several.
bool strip_prefix(const QByteArray& line, const QByteArray& prefix, QByteArray* rest)
{
    // Digits count as a tag only when ": " follows them. "2: [sorvane:progress]{...}" yields
    // "{...}", while "12 [sorvane:progress]" falls back to matching at the start and fails.
    qsizetype at = 0;
    while (at < line.size() && line.at(at) >= '0' && line.at(at) <= '9')
        ++at;
    if (at > 0 && line.mid(at, 2) == ": ")
        at += 2;
    else
        at = 0;
    if (line.mid(at, prefix.size()) != prefix)
        return false;
    *rest = line.mid(at + prefix.size());
    return true;
}

} // namespace

YtdlpLine parse_ytdlp_line(const QByteArray& line)
{
    YtdlpLine out;
    QByteArray rest;
    // The final-path prefix is tried only when the progress prefix did not match, so a progress
    // line with bad JSON stays Other.
    if (strip_prefix(line, PROGRESS_LINE_PREFIX, &rest)) {
        nlohmann::json record = nlohmann::json::parse(rest.constBegin(), rest.constEnd(), nullptr, false);
        if (record.is_object()) {
            const auto status = record.find("status");
            if (status != record.end() && status->is_string()) {
                out.kind = YtdlpLine::Kind::Progress;
                const auto name = record.find("filename");
                if (name != record.end() && name->is_string())
                    out.path = utf8_text(name->get_ref<const std::string&>());
                out.record = std::move(record);
            }
        }
    } else if (strip_prefix(line, FINAL_PATH_LINE_PREFIX, &rest)) {
        const nlohmann::json path = nlohmann::json::parse(rest.constBegin(), rest.constEnd(), nullptr, false);
        if (path.is_string() && !path.get_ref<const std::string&>().empty()) {
            out.kind = YtdlpLine::Kind::FinalPath;
            out.path = utf8_text(path.get_ref<const std::string&>());
        }
    }
    return out;
}
