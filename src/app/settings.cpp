/*
 * Reads the settings JSON and falls back to the defaults on any failure, writes the record as
 * fixed text, and pulls text values out with a fallback of their own.
 */
#include "app/settings.h"

#include <QFile>
#include <QFileInfo>

#include "common/utf8text.h"

nlohmann::json default_settings()
{
    return nlohmann::ordered_json{{"language", "Mizo"}, {"theme", "Dark"}};
}

nlohmann::json read_settings_file(const QString& path)
{
    if (!QFileInfo::exists(path))
        return default_settings();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return default_settings();
    const QByteArray bytes = file.readAll();
    // The JSON reader would skip a byte-order mark silently; the file format does not allow one.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return default_settings();
    try {
        // Bytes that are not valid UTF-8 also raise a parse error, so they too end in the
        // defaults.
        return nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception&) {
        return default_settings();
    }
}

QByteArray settings_file_text(const QString& language, const QString& theme)
{
    const nlohmann::ordered_json record{{"language", language.toStdString()}, {"theme", theme.toStdString()}};
    return QByteArray::fromStdString(record.dump(2, ' ', true));
}

QString settings_text(const nlohmann::json& settings, const char* key, const QString& fallback)
{
    if (!settings.is_object())
        return fallback;
    const auto it = settings.find(key);
    if (it == settings.end() || !it->is_string())
        return fallback;
    return utf8_text(it->get_ref<const std::string&>());
}
