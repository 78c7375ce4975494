/*
 * Converts the download queue to and from its history file and answers small questions about
 * tasks. serialize_queue_history writes the JSON by hand so that the layout and key order stay
 * fixed. parse_queue_history reads it back with nlohmann::json, restoring the tasks that come
 * before the first element it cannot accept and keeping ids unique. next_task_id then numbers new
 * tasks past the largest id.
 */
#include "queue/downloadtask.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/utf8text.h"

namespace {

void append_json_string(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A text field of a stored element: the stored string, the fallback when the key is missing,
// nothing when the value is not a string.
std::optional<QString> text_field(const nlohmann::json& element, const char* key, const std::optional<QString>& fallback)
{
    const auto it = element.find(key);
    if (it == element.end())
        return fallback;
    if (!it->is_string())
        return std::nullopt;
    return utf8_text(it->get_ref<const std::string&>());
}

} // namespace

// An empty queue gives the two bytes [] with no line ends. Otherwise each task is an object whose
// "id" comes first as a bare number, followed by the seven text fields in the fixed order of the
// table. Only the last object lacks the trailing comma before its line end.
QByteArray serialize_queue_history(const std::vector<DownloadTask>& tasks)
{
    if (tasks.empty())
        return QByteArrayLiteral("[]");
    QByteArray out = "[\r\n";
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const DownloadTask& t = tasks[i];
        const std::pair<const char*, const QString*> texts[] = {
            {"url", &t.url},           {"quality", &t.quality},     {"subtitle_choice", &t.subtitle_choice},
            {"status", &t.status},     {"progress", &t.progress},   {"save_path", &t.save_path},
            {"filepath", &t.filepath},
        };
        out += "  {\r\n    \"id\": " + QByteArray::number(t.id);
        for (const auto& [key, value] : texts) {
            out += ",\r\n    \"";
            out += key;
            out += "\": ";
            append_json_string(out, *value);
        }
        out += "\r\n  }";
        out += i + 1 < tasks.size() ? ",\r\n" : "\r\n";
    }
    out += "]";
    return out;
}

std::vector<DownloadTask> parse_queue_history(const QByteArray& data)
{
    std::vector<DownloadTask> tasks;
    // The parser would skip a byte-order mark; such a file counts as unreadable.
    if (data.startsWith("\xEF\xBB\xBF"))
        return tasks;
    // With no callback and exceptions off, malformed JSON yields a discarded value rather than
    // throwing, and the array check below rejects it.
    const nlohmann::json root = nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!root.is_array())
        return tasks;
    std::set<qint64> ids;
    // Each check below breaks rather than skips. The tasks already read are kept, and everything
    // from the first unacceptable element on is dropped.
    for (const nlohmann::json& element : root) {
        if (!element.is_object())
            break;
        const auto id_it = element.find("id");
        if (id_it == element.end() || !id_it->is_number_integer())
            break;
        // Every id the program writes is a qint64; larger numbers cannot be a task's.
        if (id_it->is_number_unsigned()
            && id_it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            break;
        const qint64 id = id_it->get<std::int64_t>();
        // A second task under one id could not have a row of its own.
        if (!ids.insert(id).second)
            break;
        // A missing url, quality or save_path ends the load. The other four fields fall back to
        // fixed defaults. Any field that is present with a non-string value ends the load too.
        const auto url = text_field(element, "url", std::nullopt);
        const auto quality = text_field(element, "quality", std::nullopt);
        const auto save_path = text_field(element, "save_path", std::nullopt);
        const auto subtitle = text_field(element, "subtitle_choice", QStringLiteral("English Subtitle"));
        const auto progress = text_field(element, "progress", QStringLiteral("0%"));
        const auto filepath = text_field(element, "filepath", QString());
        auto status = text_field(element, "status", QStringLiteral("Queued"));
        if (!url || !quality || !save_path || !subtitle || !progress || !filepath || !status)
            break;
        // A task that was running when the program ended comes back paused.
        if (status->contains(QLatin1String("Downloading")) || *status == QLatin1String("Starting..."))
            status = QStringLiteral("Paused");
        tasks.push_back({id, *url, *quality, *subtitle, *status, *progress, *save_path, *filepath});
    }
    return tasks;
}

// Ids are not reused from gaps: tasks with ids 2, 7 and 5 give 8. The check against the largest
// qint64 keeps the increment from overflowing.
std::optional<qint64> next_task_id(const std::vector<DownloadTask>& tasks)
{
    if (tasks.empty())
        return 1;
    const auto largest = std::max_element(tasks.begin(), tasks.end(),
                                          [](const DownloadTask& a, const DownloadTask& b) { return a.id < b.id; });
    if (largest->id == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return largest->id + 1;
}

QString path_base_name(const QString& path)
{
    // lastIndexOf gives -1 when a separator is absent, so cut + 1 is 0 and the whole path is
    // returned. "C:\a/b.mp4" gives "b.mp4", and a path ending in a separator gives an empty
    // string.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

QString row_title(const DownloadTask& task)
{
    return task.filepath.isEmpty() ? task.url : path_base_name(task.filepath);
}

// Unlike Resume's set below, this one leaves out "Stopped".
bool is_start_all_status(const QString& status)
{
    return status == QLatin1String("Queued") || status == QLatin1String("Error")
           || status == QLatin1String("Interrupted") || status == QLatin1String("Paused");
}

bool is_resumable_status(const QString& status)
{
    return status == QLatin1String("Paused") || status == QLatin1String("Stopped")
           || status == QLatin1String("Interrupted") || status == QLatin1String("Error")
           || status == QLatin1String("Queued");
}
