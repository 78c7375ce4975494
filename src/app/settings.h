#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

// The settings record as read: whatever JSON the file held, or the defaults.
nlohmann::json default_settings();
// Reads the settings file; the defaults when it is missing, unreadable, not UTF-8, begins with a
// byte-order mark or is not JSON.
nlohmann::json read_settings_file(const QString& path);
// The file's exact text: two members in order, indent 2, non-ASCII escaped, no final line break.
QByteArray settings_file_text(const QString& language, const QString& theme);
// A key's text value, or `fallback` when the record is no object, lacks the key or holds no text.
QString settings_text(const nlohmann::json& settings, const char* key, const QString& fallback);
