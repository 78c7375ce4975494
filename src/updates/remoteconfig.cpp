/*
 * Turns the server's answer body into a RemoteConfig, keeping the struct's default for each absent
 * key, and decides from it whether an update is offered: a named version, newer than the running
 * one, with a download address that counts as true.
 */
#include "updates/remoteconfig.h"

#include "common/whitespace.h"
#include "updates/jsonvalue.h"
#include "updates/version.h"

std::optional<RemoteConfig> parse_remote_config(const QByteArray& body)
{
    const std::optional<JsonValue> doc = parse_json_answer(body);
    if (!doc || !doc->is_object())
        return std::nullopt;

    RemoteConfig config;
    if (const JsonValue* v = doc->find(u"latest_version"))
        config.latest_ver = trim_white_space(json_text_form(*v));

    // "update_url" wins only when it counts as true; an empty or false one falls through to
    // "download_url", and when that is missing too the default empty text stays.
    if (const JsonValue* v = doc->find(u"update_url"); v && json_truth(*v))
        config.update_url = *v;
    else if (const JsonValue* dl = doc->find(u"download_url"))
        config.update_url = *dl;

    if (const JsonValue* v = doc->find(u"force_update"))
        config.is_forced = *v;
    if (const JsonValue* v = doc->find(u"changelog"))
        config.changelog_data = *v;
    if (const JsonValue* v = doc->find(u"notice"); v && v->is_object() && !v->members().empty())
        config.notice = *v;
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
