/*
 * Every message box and the folder chooser reach the user through prompter(), which returns the
 * replacement installed by set_prompter or else a QtPrompter made on first use; the QtPrompter's
 * four box methods share show_box and differ only in icon and buttons.
 */
#include "common/prompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// A box's text often comes from outside (a server's notice, a link, a path, an error): it is shown
// exactly as given, never read as markup.
int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

void QtPrompter::show_warning(QWidget* parent, const QString& title, const QString& text)
{
    show_box(parent, QMessageBox::Warning, title, text);
}

void QtPrompter::show_info(QWidget* parent, const QString& title, const QString& text)
{
    show_box(parent, QMessageBox::Information, title, text);
}

void QtPrompter::show_error(QWidget* parent, const QString& title, const QString& text)
{
    show_box(parent, QMessageBox::Critical, title, text);
}

bool QtPrompter::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    // Only a Yes click counts as agreement; any other result of exec, such as the No button, gives
    // false.
    return show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

QString QtPrompter::ask_directory(QWidget* parent, const QString& start_dir)
{
    return QFileDialog::getExistingDirectory(parent, QString(), start_dir);
}

namespace {
Prompter* g_override = nullptr;
}

Prompter& prompter()
{
    static QtPrompter qt;
    // The override is read on each call, so a reference kept from an earlier call still points at
    // the prompter returned then.
    return g_override ? *g_override : qt;
}

void set_prompter(Prompter* replacement)
{
    g_override = replacement;
}
