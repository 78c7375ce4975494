#pragma once

#include <QString>

class QWidget;

// Every message box and the folder chooser go through here, so tests can see and answer them.
class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen folder, or the empty text when the user cancels.
    virtual QString ask_directory(QWidget* parent, const QString& start_dir) = 0;
};

// Real Qt boxes.
class QtPrompter final : public Prompter
{
public:
    void show_warning(QWidget* parent, const QString& title, const QString& text) override;
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString ask_directory(QWidget* parent, const QString& start_dir) override;
};

Prompter& prompter();
// Installs another prompter (tests); nullptr restores the Qt one. Not owned.
void set_prompter(Prompter* replacement);
