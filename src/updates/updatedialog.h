#pragma once

#include <QDialog>
#include <QString>

#include "updates/jsonvalue.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// Offers a newer version: its number, a prompt and release notes in the dialog's own language,
// "Update Now ⚡" and, unless the update is forced, "Later". Non-modal, above other windows,
// shown on construction and deleted when closed.
class UpdateChangelogDialog final : public QDialog
{
    Q_OBJECT
public:
    UpdateChangelogDialog(QWidget* parent, const QString& new_version, const QString& download_url,
                          const JsonValue& changelog_data, const JsonValue& is_forced = JsonValue::boolean(false),
                          const QString& initial_lang = QStringLiteral("Mizo"));

    // Sets the dialog's language and relabels it; the main window's language is not touched.
    void on_lang_switch(const QString& choice);
    // Fills prompt, button texts and release notes for current_lang.
    void refresh_content();
    // Disables the buttons and replaces the program in place with the new version; ends the process on success.
    void start_silent_update();
    // Whether the update is forced (is_forced counts as true).
    bool forced() const;

    const QString download_url;     // address of the new executable; never changed
    JsonValue changelog_data;       // the "changelog" value; an empty object when it counted as false
    const JsonValue is_forced;      // as received; judged by its truth
    QString current_lang;           // the dialog's own language, never the main window's

    QComboBox* lang_btn = nullptr;     // language menu: Mizo, English, Hindi
    QLabel* lbl_prompt = nullptr;      // the prompt above the notes
    QScrollArea* notes_box = nullptr;  // one label per release note
    QPushButton* btn_update = nullptr; // "Update Now ⚡"; the self-update connects here
    QPushButton* btn_later = nullptr;  // "Later"; nullptr when the update is forced

public slots:
    // Escape: closes the dialog unless the update is forced.
    void reject() override;

protected:
    // The window's close control does nothing while the update is forced.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply_frame_colour();
    void repolish_own_styles();

    QVBoxLayout* notes_layout_ = nullptr;
    QString frame_colour_;
};
