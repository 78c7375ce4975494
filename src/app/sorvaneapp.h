#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <nlohmann/json.hpp>

#include "app/langstrings.h"
#include "common/constants.h"
#include "queue/downloadtask.h"

class DownloadAttempt;
class JsonValue;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The main window and the holder of the program's state for the life of the process.
// No Q_OBJECT: its `tr` is the program's own text lookup and must not meet QObject::tr.
class SorvaneApp final : public QWidget
{
public:
    SorvaneApp();
    ~SorvaneApp() override;

    // Settings file (app_settings.json in the per-user data folder).
    QString get_settings_file();
    nlohmann::json load_settings();
    void save_settings();

    // Interface texts and language.
    QString tr(const QString& key, const TextValues& values = {}) const;
    void on_language_change(const QString& choice);
    void update_ui_language();

    // Appearance.
    void on_theme_change(const QString& choice);
    void apply_theme_to_treeview(const QString& theme_mode);

    // Window commands.
    void open_extension_folder();
    void paste_from_clipboard();
    void browse_folder();

    // Rows and dashboard.
    void reset_dashboard();
    void _update_download_dashboard(const QString& tid, const QString& status_str, const QString& p_str,
                                    const QString& speed_str, const QString& eta_str, const QString& size_str,
                                    double fraction);
    void _download_finished(const QString& tid, const QString& filepath);
    void _download_failed(const QString& tid);
    void _update_row_status(const QString& tid, const QString& status, const QString& progress,
                            const QString& filepath = {});

    // Queue history file (queue_history.json in the per-user data folder).
    QString get_history_file();
    void save_queue_history();
    void load_queue_history();

    // Adding and starting tasks.
    void direct_download_now();
    void add_url_to_queue();
    std::shared_ptr<DownloadTask> _create_and_append_task(const QString& url);
    void start_parallel_downloads();
    // Starts one download attempt of the task (after ending an earlier one still running).
    void _download_task_worker(const std::shared_ptr<DownloadTask>& task);

    // Queue table commands.
    void show_context_menu(const QPoint& pos);
    void pause_selected_task();
    void resume_selected_task();
    void stop_selected_task();
    void delete_selected_item();
    void clear_all_queue();
    void clear_completed();
    void open_selected_file();
    void open_file_location();
    void show_properties();

    // Update check and notices.
    void check_for_updates_background();
    bool _is_newer(const QString& latest, const QString& current) const;
    void _handle_broadcast_notice(const JsonValue& notice);

    // The option values that new tasks take.
    QString save_dir_var() const;
    QString quality_var() const;
    QString sub_mode_var() const;

    // State.
    const int max_queue = 12;
    nlohmann::json settings;
    QString current_lang;
    QString current_theme;
    QString default_save_dir;
    std::vector<std::shared_ptr<DownloadTask>> download_queue;
    QHash<qint64, bool> stop_signals;
    // Where downloads find yt-dlp and which player gets the extra headers (tests inject theirs).
    QString ytdlp = ytdlp_program();
    SegmentedPlayerSettings player_settings = default_segmented_player_settings();

    // Widgets, in build order.
    QLabel* lbl_lang_text = nullptr;
    QComboBox* lang_menu = nullptr;
    QLabel* lbl_theme_text = nullptr;
    QComboBox* theme_menu = nullptr;
    QPushButton* btn_contact = nullptr;
    QLabel* lbl_download_url = nullptr;
    QLineEdit* url_entry = nullptr;
    QPushButton* btn_paste = nullptr;
    QPushButton* btn_add_queue = nullptr;
    QPushButton* btn_direct_download = nullptr;
    QLabel* lbl_quality = nullptr;
    QComboBox* quality_menu = nullptr;
    QLabel* lbl_subtitle = nullptr;
    QComboBox* subtitle_menu = nullptr;
    QLabel* lbl_save_to = nullptr;
    QLineEdit* save_entry = nullptr;
    QPushButton* btn_browse = nullptr;
    QTreeWidget* tree = nullptr;
    QMenu* context_menu = nullptr;
    QPushButton* btn_start_all = nullptr;
    QPushButton* btn_clear_comp = nullptr;
    QPushButton* btn_clear_all = nullptr;
    QPushButton* btn_ext = nullptr;
    QLabel* lbl_speed = nullptr;
    QLabel* lbl_eta = nullptr;
    QLabel* lbl_size_info = nullptr;
    QProgressBar* master_progress = nullptr;
    QLabel* lbl_parallel = nullptr;
    QList<QProgressBar*> segment_bars;

    // Column identifiers of the queue table, in order.
    static const QStringList COLUMNS;

private:
    QTreeWidgetItem* row(const QString& tid) const;
    void insert_row(const DownloadTask& task, const QString& title);
    std::vector<DownloadTask> queue_snapshot() const;
    std::shared_ptr<DownloadTask> queue_link_from_entry();
    bool in_queue(const DownloadTask* task) const;
    void cancel_attempt(const DownloadTask* task);
    std::optional<qint64> selected_id() const;
    std::shared_ptr<DownloadTask> task_with_id(qint64 id) const;
    void halt_selected_task(const QString& status, const char* text_key);
    void remove_tasks(const std::function<bool(const DownloadTask&)>& doomed);

    // The running attempt of each task, found by the task itself, never by its reusable id.
    QHash<const DownloadTask*, DownloadAttempt*> attempts_;
    QSet<const DownloadTask*> waiting_restart_;

    void setup_ui();
    void build_header();
    void build_link_card();
    void build_table_card();
    void build_action_bar();
    void build_dashboard();
    void set_appearance_mode(const QString& theme);
};

// The six lines the Properties box shows for a task.
QString properties_text(const DownloadTask& task);

// Sets a bar to a 0..1 value the way the toolkit does: below 0 empty, above 1 full.
void set_bar_value(QProgressBar* bar, double value);
// A bar's value as a fraction of its range.
double bar_value(const QProgressBar* bar);
