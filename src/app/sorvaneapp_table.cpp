// The queue table's commands: context menu, pause, resume, stop, remove, clear, and the file and
// properties commands.
#include "app/sorvaneapp.h"

#include <QFileInfo>
#include <QMenu>
#include <QTreeWidget>

#include "common/prompter.h"
#include "platform/desktop.h"
#include "queue/downloadattempt.h"

// The row keeps its task id as text in column 0's UserRole data. Unparsable text converts to 0.
// Only the first selected row counts.
std::optional<qint64> SorvaneApp::selected_id() const
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first()->data(0, Qt::UserRole).toString().toLongLong();
}

// A linear scan that returns the first task with a matching id, or nullptr.
std::shared_ptr<DownloadTask> SorvaneApp::task_with_id(qint64 id) const
{
    for (const auto& task : download_queue)
        if (task->id == id)
            return task;
    return nullptr;
}

void SorvaneApp::show_context_menu(const QPoint& pos)
{
    QTreeWidgetItem* item = tree->itemAt(pos);
    // A right-click on empty space opens no menu. Selecting the row first makes the menu's
    // commands act on it through selected_id.
    if (!item)
        return;
    tree->setCurrentItem(item);
    item->setSelected(true);
    context_menu->popup(tree->viewport()->mapToGlobal(pos));
}

void SorvaneApp::halt_selected_task(const QString& status, const char* text_key)
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    // The stop flag is set even when no queued task has this id.
    stop_signals[*id] = true;
    if (auto task = task_with_id(*id)) {
        // The stored status is the untranslated word, while the row shows the translated text for
        // text_key. The progress shown stays as it was.
        task->status = status;
        cancel_attempt(task.get());
        _update_row_status(QString::number(*id), tr(QLatin1String(text_key)), task->progress);
    }
    save_queue_history();
}

void SorvaneApp::pause_selected_task()
{
    halt_selected_task(QStringLiteral("Paused"), "status_paused");
}

void SorvaneApp::stop_selected_task()
{
    halt_selected_task(QStringLiteral("Stopped"), "status_stopped");
}

void SorvaneApp::resume_selected_task()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    // The flag is cleared for any selected id, but only a task in a resumable status is restarted.
    stop_signals[*id] = false;
    for (const auto& task : download_queue) {
        if (task->id == *id && is_resumable_status(task->status)) {
            task->status = QStringLiteral("Starting...");
            _download_task_worker(task);
            return;
        }
    }
}

// Rebuilds the queue in its original order. Each task the predicate matches goes to cancel_attempt
// and leaves the queue; the rest are kept.
void SorvaneApp::remove_tasks(const std::function<bool(const DownloadTask&)>& doomed)
{
    std::vector<std::shared_ptr<DownloadTask>> kept;
    for (const auto& task : download_queue) {
        if (doomed(*task))
            cancel_attempt(task.get());
        else
            kept.push_back(task);
    }
    download_queue = std::move(kept);
}

void SorvaneApp::delete_selected_item()
{
    const std::optional<qint64> id = selected_id();
    if (!id)
        return;
    stop_signals[*id] = true;
    // The row is taken while it is still selected, before the task is removed.
    QTreeWidgetItem* item = tree->selectedItems().first();
    remove_tasks([id](const DownloadTask& t) { return t.id == *id; });
    delete item;
    save_queue_history();
}

void SorvaneApp::clear_all_queue()
{
    // An empty queue returns before the prompt, so no question is asked.
    if (download_queue.empty())
        return;
    if (!prompter().ask_yes_no(this, QStringLiteral("Clear All"), tr("ask_clear_all")))
        return;
    for (const auto& task : download_queue)
        stop_signals[task->id] = true;
    tree->clear();
    remove_tasks([](const DownloadTask&) { return true; });
    reset_dashboard();
    save_queue_history();
}

void SorvaneApp::clear_completed()
{
    // Column 3 can hold either the stored word or its translation, so both forms count as
    // finished.
    const QStringList finished = {QStringLiteral("Completed"), QStringLiteral("Error"), tr("status_completed"),
                                  tr("status_error")};
    QStringList doomed_rows;
    // Ids are collected first because deleting a row inside this loop would shift the later rows'
    // indexes and skip one.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (finished.contains(item->text(3)))
            doomed_rows << item->data(0, Qt::UserRole).toString();
    }
    for (const QString& tid : doomed_rows) {
        delete row(tid);
        remove_tasks([&tid](const DownloadTask& t) { return QString::number(t.id) == tid; });
    }
    save_queue_history();
}

void SorvaneApp::open_selected_file()
{
    const std::optional<qint64> id = selected_id();
    const auto task = id ? task_with_id(*id) : nullptr;
    if (!task)
        return;
    // A task with no file yet uses its save folder instead. A folder fails the isDir test, so it
    // is opened by the save_path branch.
    const QString path = task->filepath.isEmpty() ? task->save_path : task->filepath;
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        desktop().open_path(path);
    else if (QFileInfo::exists(task->save_path))
        desktop().open_path(task->save_path);
    else
        prompter().show_error(this, QStringLiteral("Error"), tr("file_not_found"));
}

void SorvaneApp::open_file_location()
{
    const std::optional<qint64> id = selected_id();
    const auto task = id ? task_with_id(*id) : nullptr;
    if (!task)
        return;
    // An existing file is revealed in the file manager. Otherwise the save folder itself is
    // opened.
    if (!task->filepath.isEmpty() && QFileInfo::exists(task->filepath))
        desktop().show_in_file_manager(task->filepath);
    else if (QFileInfo::exists(task->save_path))
        desktop().open_path(task->save_path);
    else
        prompter().show_error(this, QStringLiteral("Error"), tr("file_not_found"));
}

QString properties_text(const DownloadTask& task)
{
    return QStringLiteral("URL: ") + task.url + QStringLiteral("\nQuality: ") + task.quality
           + QStringLiteral("\nSubtitle: ") + task.subtitle_choice + QStringLiteral("\nStatus: ") + task.status
           + QStringLiteral("\nSave Folder: ") + task.save_path + QStringLiteral("\nFile: ")
           + (task.filepath.isEmpty() ? QStringLiteral("N/A") : task.filepath);
}

void SorvaneApp::show_properties()
{
    const std::optional<qint64> id = selected_id();
    const auto task = id ? task_with_id(*id) : nullptr;
    if (task)
        prompter().show_info(this, QStringLiteral("Properties"), properties_text(*task));
}
