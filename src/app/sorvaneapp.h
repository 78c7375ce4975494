#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "app/langstrings.h"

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
    QHash<qint64, bool> stop_signals;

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
    void setup_ui();
    void build_header();
    void build_link_card();
    void build_table_card();
    void build_action_bar();
    void build_dashboard();
    void set_appearance_mode(const QString& theme);
};

// Sets a bar to a 0..1 value the way the toolkit does: below 0 empty, above 1 full.
void set_bar_value(QProgressBar* bar, double value);
// A bar's value as a fraction of its range.
double bar_value(const QProgressBar* bar);
