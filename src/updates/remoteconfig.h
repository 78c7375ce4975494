#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "updates/jsonvalue.h"

// The configuration server's answer, as the update check reads it.
struct RemoteConfig
{
    QString latest_ver;                     // text form of "latest_version", trimmed; "" when missing
    JsonValue update_url = JsonValue::text({}); // the download address: "update_url" when true, else "download_url"
    JsonValue is_forced = JsonValue::boolean(false); // "force_update" as received
    JsonValue changelog_data = JsonValue::object();  // "changelog" as received (null stays null)
    std::optional<JsonValue> notice;                 // "notice" when it is an object with at least one key
};

// Reads an answer body: strict UTF-8 without a byte-order mark, one JSON text whose top level
// is an object, read as parse_json_answer reads it. Nothing when the body is anything else.
std::optional<RemoteConfig> parse_remote_config(const QByteArray& body);

// Whether the answer offers an update over `current`: a version is named, it is newer (asked
// only when a version is named), and the download address counts as true.
bool offers_update(const RemoteConfig& config, const QString& current,
                   const std::function<bool(const QString&, const QString&)>& newer);
bool offers_update(const RemoteConfig& config, const QString& current);
