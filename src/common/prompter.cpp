#include "common/prompter.h"

#include <QFileDialog>
#include <QMessageBox>

void QtPrompter::show_warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

void QtPrompter::show_info(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void QtPrompter::show_error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

bool QtPrompter::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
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
    return g_override ? *g_override : qt;
}

void set_prompter(Prompter* replacement)
{
    g_override = replacement;
}
