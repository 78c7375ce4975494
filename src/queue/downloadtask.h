#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// One link in the download queue, as kept in memory and in the queue-history file.
struct DownloadTask
{
    qint64 id = 0;
    QString url;
    QString quality;
    QString subtitle_choice;
    QString status;
    QString progress;
    QString save_path;
    QString filepath;
};

// The queue-history file's bytes for these tasks (CR LF lines, 2-space indent, UTF-8 as is).
QByteArray serialize_queue_history(const std::vector<DownloadTask>& tasks);

// The tasks a queue-history file restores; a bad file gives none, a bad element ends the load.
std::vector<DownloadTask> parse_queue_history(const QByteArray& data);

// The id a new task gets: one more than the largest in the queue, 1 for an empty queue;
// nothing when the largest is the highest id there is.
std::optional<qint64> next_task_id(const std::vector<DownloadTask>& tasks);

// The text of a task's "Title / URL" cell: the file's base name once known, else the link.
QString row_title(const DownloadTask& task);

// The last component of a path, after its last "\" or "/".
QString path_base_name(const QString& path);

// Whether Start All restarts a task in this status.
bool is_start_all_status(const QString& status);

// Whether Resume restarts a task in this status.
bool is_resumable_status(const QString& status);
