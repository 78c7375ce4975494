#include "updates/remoteconfig.h"

#include <stdexcept>

#include "updates/jsonvalue.h"
#include "updates/version.h"

namespace {

// Far deeper than any real answer; a body nested beyond it is refused rather than walked.
constexpr int kMaxDepth = 256;

struct TooDeep final : std::runtime_error
{
    TooDeep() : std::runtime_error("nesting too deep") {}
};

} // namespace

std::optional<RemoteConfig> parse_remote_config(const QByteArray& body)
{
    // The JSON reader would quietly skip a byte-order mark; the answer must not have one.
    if (body.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;

    nlohmann::json doc;
    try {
        const auto depth_guard = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > kMaxDepth)
                throw TooDeep();
            return true;
        };
        // The reader checks UTF-8 strictly inside texts, and any other non-ASCII byte is a
        // syntax error, so a body that is not UTF-8 never parses.
        doc = nlohmann::json::parse(body.cbegin(), body.cend(), depth_guard);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
    if (!doc.is_object())
        return std::nullopt;

    RemoteConfig config;
    if (auto it = doc.find("latest_version"); it != doc.end())
        config.latest_ver = json_text_form(*it).trimmed();

    if (auto it = doc.find("update_url"); it != doc.end() && json_truth(*it))
        config.update_url = *it;
    else if (auto dl = doc.find("download_url"); dl != doc.end())
        config.update_url = *dl;

    if (auto it = doc.find("force_update"); it != doc.end())
        config.is_forced = *it;
    if (auto it = doc.find("changelog"); it != doc.end())
        config.changelog_data = *it;
    if (auto it = doc.find("notice"); it != doc.end() && it->is_object() && !it->empty())
        config.notice = *it;
    return config;
}

bool offers_update(const RemoteConfig& config, const QString& current,
                   const std::function<bool(const QString&, const QString&)>& newer)
{
    if (config.latest_ver.isEmpty())
        return false;
    if (!newer(config.latest_ver, current))
        return false;
    return json_truth(config.update_url);
}

bool offers_update(const RemoteConfig& config, const QString& current)
{
    return offers_update(config, current, is_newer);
}
