// The download queue in the window: the history file, adding and starting tasks, and each
// task's download attempt with the row and dashboard it drives.
#include "app/sorvaneapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include "app/startup.h"
#include "common/appdir.h"
#include "common/filewriter.h"
#include "common/prompter.h"
#include "common/whitespace.h"
#include "queue/downloadattempt.h"
#include "queue/progress.h"

namespace {

// The row's task id is kept under this data role on column 0, separate from the text that column
// displays.
const int kRowIdRole = Qt::UserRole;

// The platform's executable file name, which get_resource_path turns into a path to look for a
// bundled copy.
QString ffmpeg_program_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ffmpeg.exe");
#else
    return QStringLiteral("ffmpeg");
#endif
}

} // namespace

// --- rows and dashboard ------------------------------------------------------------------------

QTreeWidgetItem* SorvaneApp::row(const QString& tid) const
{
    // A linear scan that returns the first row whose stored id matches, or null when none does,
    // such as after the row was removed.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, kRowIdRole).toString() == tid)
            return item;
    }
    return nullptr;
}

void SorvaneApp::insert_row(const DownloadTask& task, const QString& title)
{
    // The id as decimal text, so id 7 gives "7". It serves both as column 0's text and as the key
    // that row() matches.
    const QString tid = QString::number(task.id);
    auto* item = new QTreeWidgetItem(QStringList{tid, title, task.quality, task.status, task.progress, task.save_path});
    item->setData(0, kRowIdRole, tid);
    // Centres the id, status and progress columns.
    for (int column : {0, 3, 4})
        item->setTextAlignment(column, Qt::AlignCenter);
    tree->addTopLevelItem(item);
}

void SorvaneApp::reset_dashboard()
{
    lbl_speed->setText(QStringLiteral("0.0 MB/s"));
    lbl_eta->setText(QStringLiteral("ETA: --:-- • 0%"));
    lbl_size_info->setText(tr("idle_ready"));
    set_bar_value(master_progress, 0.0);
    for (QProgressBar* bar : segment_bars)
        set_bar_value(bar, 0.0);
}

void SorvaneApp::_update_row_status(const QString& tid, const QString& status, const QString& progress,
                                    const QString& filepath)
{
    QTreeWidgetItem* item = row(tid);
    if (!item)
        return;
    // An empty filepath leaves the title and path as they are, and an empty progress leaves column
    // 4. A caller can therefore change the status alone.
    if (!filepath.isEmpty()) {
        item->setText(1, path_base_name(filepath));
        item->setText(5, filepath);
    }
    item->setText(3, status);
    if (!progress.isEmpty())
        item->setText(4, progress);
}

void SorvaneApp::_update_download_dashboard(const QString& tid, const QString& status_str, const QString& p_str,
                                            const QString& speed_str, const QString& eta_str,
                                            const QString& size_str, double fraction)
{
    if (QTreeWidgetItem* item = row(tid)) {
        item->setText(3, status_str);
        item->setText(4, p_str);
    }
    lbl_speed->setText(speed_str);
    // An ETA of "01:20" with "45%" gives "ETA: 01:20 • 45%".
    lbl_eta->setText(QStringLiteral("ETA: ") + eta_str + QStringLiteral(" • ") + p_str);
    lbl_size_info->setText(size_str);
    set_bar_value(master_progress, fraction);
    // One overall fraction is spread into eight segment values. The loop is bounded by
    // segment_bars, which build_dashboard fills with eight bars.
    const std::array<double, 8> values = segment_values(fraction);
    for (int i = 0; i < segment_bars.size(); ++i)
        set_bar_value(segment_bars[i], values[static_cast<size_t>(i)]);
}

void SorvaneApp::_download_finished(const QString& tid, const QString& filepath)
{
    if (QTreeWidgetItem* item = row(tid)) {
        item->setText(1, path_base_name(filepath));
        item->setText(3, tr("status_completed"));
        item->setText(4, QStringLiteral("100%"));
        item->setText(5, filepath);
    }
    lbl_speed->setText(QStringLiteral("0.0 MB/s"));
    lbl_eta->setText(QStringLiteral("ETA: 00:00 • 100%"));
    lbl_size_info->setText(tr("complete"));
    set_bar_value(master_progress, 1.0);
    for (QProgressBar* bar : segment_bars)
        set_bar_value(bar, 1.0);
}

void SorvaneApp::_download_failed(const QString& tid)
{
    if (QTreeWidgetItem* item = row(tid)) {
        item->setText(3, tr("status_error"));
        item->setText(4, tr("failed"));
    }
    // Unlike success, failure leaves the bars at their last values.
    lbl_speed->setText(QStringLiteral("0.0 MB/s"));
    lbl_eta->setText(tr("failed"));
    lbl_size_info->setText(tr("error_occ"));
}

// --- history file ------------------------------------------------------------------------------

std::vector<DownloadTask> SorvaneApp::queue_snapshot() const
{
    // Each task is copied by value, so serialising and id search see a fixed state while the
    // shared tasks go on changing.
    std::vector<DownloadTask> tasks;
    tasks.reserve(download_queue.size());
    for (const auto& task : download_queue)
        tasks.push_back(*task);
    return tasks;
}

QString SorvaneApp::get_history_file()
{
    // The directory is made before the path is returned, so a save into it can open the file.
    ensure_app_dir();
    return QDir(app_dir()).filePath(QStringLiteral("queue_history.json"));
}

void SorvaneApp::save_queue_history()
{
    // Written off the UI thread; a failed write leaves the previous queue intact.
    save_file_in_background(get_history_file(), serialize_queue_history(queue_snapshot()));
}

void SorvaneApp::load_queue_history()
{
    const QString path = get_history_file();
    // An earlier window of this run may still be saving the file.
    wait_for_background_saves(path);
    // A missing or unreadable file leaves the queue as it was.
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // Each parsed task gets its own shared object and a row, in file order.
    for (const DownloadTask& task : parse_queue_history(bytes)) {
        download_queue.push_back(std::make_shared<DownloadTask>(task));
        insert_row(task, row_title(task));
    }
}

// --- adding and starting -----------------------------------------------------------------------

std::shared_ptr<DownloadTask> SorvaneApp::_create_and_append_task(const QString& url)
{
    const auto refuse = [this](qsizetype limit) {
        prompter().show_warning(this, QStringLiteral("Limit Exceeded"),
                                tr("warn_limit", {{QStringLiteral("limit"), QString::number(limit)}}));
    };
    // A queue already at the limit is refused, so with max_queue 5 the sixth link is turned away.
    if (static_cast<int>(download_queue.size()) >= max_queue) {
        refuse(max_queue);
        return nullptr;
    }
    // A task under the highest id there is leaves no id for another: refused now rather than
    // stored under an id the history could not give back.
    const std::optional<qint64> id = next_task_id(queue_snapshot());
    // When no id is available, the warning shows the current task count as its limit.
    if (!id) {
        refuse(static_cast<qsizetype>(download_queue.size()));
        return nullptr;
    }
    auto task = std::make_shared<DownloadTask>();
    task->id = *id;
    task->url = url;
    task->quality = quality_var();
    task->subtitle_choice = sub_mode_var();
    task->status = QStringLiteral("Queued");
    task->progress = QStringLiteral("0%");
    task->save_path = save_dir_var();
    download_queue.push_back(task);
    // The title column starts as the link itself until a file name is known.
    insert_row(*task, url);
    // Saved at once, so the new task is in the history even before any download starts.
    save_queue_history();
    return task;
}

std::shared_ptr<DownloadTask> SorvaneApp::queue_link_from_entry()
{
    const QString url = trim_white_space(url_entry->text());
    if (url.isEmpty()) {
        prompter().show_warning(this, QStringLiteral("Warning"), tr("warn_link"));
        return nullptr;
    }
    auto task = _create_and_append_task(url);
    // Cleared only on success, so a refused link stays in the entry to retry.
    if (task)
        url_entry->clear();
    return task;
}

void SorvaneApp::add_url_to_queue()
{
    queue_link_from_entry();
}

void SorvaneApp::direct_download_now()
{
    if (auto task = queue_link_from_entry()) {
        // Marked "Starting..." before the worker runs, because a deferred restart goes ahead only
        // while the task keeps this status.
        task->status = QStringLiteral("Starting...");
        _download_task_worker(task);
    }
}

void SorvaneApp::start_parallel_downloads()
{
    // Copied first: starting an attempt never changes the list, but a report may save it.
    const auto tasks = download_queue;
    for (const auto& task : tasks) {
        // is_start_all_status decides which tasks "start all" picks up.
        if (is_start_all_status(task->status)) {
            task->status = QStringLiteral("Starting...");
            _download_task_worker(task);
        }
    }
}

// --- attempts ----------------------------------------------------------------------------------

bool SorvaneApp::in_queue(const DownloadTask* task) const
{
    // Matches by pointer identity, not by id.
    for (const auto& t : download_queue)
        if (t.get() == task)
            return true;
    return false;
}

void SorvaneApp::cancel_attempt(const DownloadTask* task)
{
    // A task with no running attempt makes this a no-op.
    if (DownloadAttempt* attempt = attempts_.value(task))
        attempt->cancel();
}

void SorvaneApp::_download_task_worker(const std::shared_ptr<DownloadTask>& task)
{
    // The stop flag is cleared first, so a stop left over from an earlier run does not cancel the
    // new attempt.
    stop_signals[task->id] = false;
    // One attempt per task: an earlier one still ending is ended first, and the new one starts
    // only once its processes are gone, so two never write the same partial file.
    if (DownloadAttempt* earlier = attempts_.value(task.get())) {
        // waiting_restart_ allows only one ended handler per task, so clicking start twice while
        // an old attempt winds down connects it once.
        if (!waiting_restart_.contains(task.get())) {
            waiting_restart_.insert(task.get());
            connect(earlier, &DownloadAttempt::ended, this, [this, task] {
                waiting_restart_.remove(task.get());
                // A restart goes ahead only if the task is still queued and still "Starting...",
                // so a removed or re-stopped task stays idle.
                if (in_queue(task.get()) && task->status == QLatin1String("Starting..."))
                    _download_task_worker(task);
            });
        }
        earlier->cancel();
        return;
    }

    DownloadRequest request;
    request.url = task->url;
    request.quality = task->quality;
    request.subtitle_choice = task->subtitle_choice;
    request.save_path = task->save_path;
    request.ffmpeg_candidate = get_resource_path(ffmpeg_program_name());
    request.ytdlp_program = ytdlp;
    request.player = player_settings;

    // Parented to the window, and recorded in attempts_ so later starts and cancels find it.
    auto* attempt = new DownloadAttempt(request, this);
    attempts_.insert(task.get(), attempt);
    const QString tid = QString::number(task->id);
    // Every report first asks whether its task is still this queue's and not told to stop: an
    // attempt of a removed task never touches a later task that took its id.
    auto live = [this, task] { return in_queue(task.get()); };
    // When the task's stop flag is set, this cancels the attempt and reports true, so the caller
    // skips that report.
    auto stopped = [this, task, attempt] {
        if (!stop_signals.value(task->id))
            return false;
        attempt->cancel();
        return true;
    };

    // Analysis shows a fixed 1% to mark that work has begun.
    connect(attempt, &DownloadAttempt::analyzing, this, [this, tid, live] {
        if (live())
            _update_row_status(tid, tr("status_analyzing"), QStringLiteral("1%"));
    });
    connect(attempt, &DownloadAttempt::progress, this, [this, task, tid, live, stopped](const DownloadProgress& p) {
        if (!live() || stopped())
            return;
        // Progress is kept on the task as well, so the next history save records the last
        // percentage.
        task->progress = p.p_str;
        _update_download_dashboard(tid, tr("status_downloading", {{QStringLiteral("speed"), p.speed_str}}), p.p_str,
                                   p.speed_str, p.eta_str, p.size_str, p.fraction);
    });
    connect(attempt, &DownloadAttempt::file_finished, this, [this, task, tid, live, stopped](const QString& name) {
        if (!live() || stopped())
            return;
        task->filepath = name;
        // Once a file is finished the row reads merging at a fixed 95%.
        _update_row_status(tid, tr("status_merging"), QStringLiteral("95%"));
    });
    connect(attempt, &DownloadAttempt::succeeded, this, [this, task, tid, live](const QString& final_path) {
        // Success and failure update the task even when it is no longer live; only the row and
        // dashboard wait for the live check.
        task->filepath = final_path;
        task->status = QStringLiteral("Completed");
        task->progress = QStringLiteral("100%");
        if (live())
            _download_finished(tid, task->filepath);
    });
    connect(attempt, &DownloadAttempt::failed, this, [this, task, tid, live] {
        task->status = QStringLiteral("Error");
        if (live())
            _download_failed(tid);
    });
    connect(attempt, &DownloadAttempt::ended, this, [this, task, attempt] {
        // Unregistered first, so a restart waiting on this signal finds no earlier attempt.
        // deleteLater is used because this runs inside the attempt's own signal.
        attempts_.remove(task.get());
        attempt->deleteLater();
        // The history is saved half a second after the end. The window is the timer's context, so
        // the call is dropped if the window is gone.
        QTimer::singleShot(500, this, [this] { save_queue_history(); });
    });
    attempt->start();
}
