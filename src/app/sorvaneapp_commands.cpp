// Language, appearance and the window's own commands (extension folder, paste, browse).
#include "app/sorvaneapp.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>

#include "app/theme.h"
#include "common/prompter.h"
#include "common/utf8text.h"
#include "common/whitespace.h"
#include "platform/desktop.h"
#include "platform/executable.h"

namespace {

// Returns an empty string when the clipboard holds no data at all. Otherwise it prefers the
// explicit UTF-8 plain-text format and falls back to Qt's generic text only when that format is
// absent.
QString clipboard_text()
{
    // The application-wide clipboard, so this reads whatever any program last copied, not only
    // text from this window.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return QString();
    // Qt's own decoding of UTF-8 text would drop a U+FEFF at its start.
    const QString utf8 = QStringLiteral("text/plain;charset=utf-8");
    if (mime->hasFormat(utf8))
        return utf8_text(mime->data(utf8));
    return mime->text();
}

} // namespace

// The choice is stored before saving so the written settings already hold it; the widgets are then
// relabelled in place without rebuilding the window.
void SorvaneApp::on_language_change(const QString& choice)
{
    current_lang = choice;
    save_settings();
    update_ui_language();
}

// Reapplies translated text to each labelled widget the layout built. The link label takes
// max_queue as its "limit" argument, so a max_queue of 5 fills that placeholder with "5".
void SorvaneApp::update_ui_language()
{
    btn_contact->setText(tr("contact_dev"));
    lbl_lang_text->setText(tr("lang_label"));
    lbl_theme_text->setText(tr("theme_label"));
    lbl_download_url->setText(tr("download_url", {{QStringLiteral("limit"), QString::number(max_queue)}}));
    url_entry->setPlaceholderText(tr("url_placeholder"));
    btn_paste->setText(tr("paste"));
    btn_add_queue->setText(tr("add_queue"));
    btn_direct_download->setText(tr("download_now"));
    lbl_quality->setText(tr("quality"));
    lbl_subtitle->setText(tr("subtitle"));
    lbl_save_to->setText(tr("save_to"));
    btn_browse->setText(tr("browse"));

    // The keys follow the column order, so column 0 gets "col_id" and column 5 gets "col_path",
    // matching the labels set in build_table_card.
    const char* heading_keys[] = {"col_id", "col_title", "col_format", "col_status", "col_progress", "col_path"};
    for (int column = 0; column < COLUMNS.size(); ++column)
        tree->headerItem()->setText(column, tr(QLatin1String(heading_keys[column])));

    // Entries by position; 3, 6 and 9 are separators.
    const std::pair<int, const char*> entries[] = {{0, "ctx_pause"},    {1, "ctx_resume"},   {2, "ctx_stop"},
                                                   {4, "ctx_open_loc"}, {5, "ctx_open_file"}, {7, "ctx_remove"},
                                                   {8, "ctx_clear"},    {10, "ctx_props"}};
    // addSeparator also adds a QAction, so separators take positions in this list. The positions
    // above must therefore match the insertion order of the entries in build_table_card.
    const QList<QAction*> actions = context_menu->actions();
    for (const auto& [position, key] : entries)
        actions.at(position)->setText(tr(QLatin1String(key)));

    btn_start_all->setText(tr("btn_start_all"));
    btn_clear_comp->setText(tr("btn_clear_comp"));
    btn_clear_all->setText(tr("btn_clear_all"));
    btn_ext->setText(tr("btn_extension"));
    lbl_parallel->setText(tr("lbl_parallel"));
}

// The window-wide look is switched first. The tree and its context menu then get their own style
// sheets, both built from the one colour set for the chosen mode.
void SorvaneApp::on_theme_change(const QString& choice)
{
    current_theme = choice;
    set_appearance_mode(choice);
    save_settings();
    apply_theme_to_treeview(choice);
}

void SorvaneApp::apply_theme_to_treeview(const QString& theme_mode)
{
    const TreeColours colours = tree_colours(theme_mode);
    tree->setStyleSheet(tree_style_sheet(colours));
    // context_menu is null until build_table_card creates it, so this guard covers a restyle that
    // runs earlier.
    if (context_menu)
        context_menu->setStyleSheet(menu_style_sheet(colours));
}

void SorvaneApp::open_extension_folder()
{
    // Beside the executable, not in the working directory.
    const QString ext_dir = QDir(executable_dir()).filePath(QStringLiteral("extension"));
    // An existing folder is handed to the desktop to open. Otherwise its expected path is shown in
    // an information box, so the user can see where it was looked for.
    if (QFileInfo::exists(ext_dir)) {
        desktop().open_path(ext_dir);
        return;
    }
    prompter().show_info(this, QStringLiteral("Browser Extension"),
                         QStringLiteral("Extension folder hi a awm lo:\n") + ext_dir);
}

void SorvaneApp::paste_from_clipboard()
{
    url_entry->clear();
    // Trimmed, so spaces or line breaks copied around a link never reach the entry.
    url_entry->setText(trim_white_space(clipboard_text()));
}

void SorvaneApp::browse_folder()
{
    // The current save directory seeds the dialog. An empty answer leaves the save field
    // unchanged.
    const QString chosen = prompter().ask_directory(this, save_dir_var());
    if (!chosen.isEmpty())
        save_entry->setText(chosen);
}
