/*
 * Provides test doubles that install themselves as the process-wide prompter or desktop on
 * construction and clear that setting on destruction. Only one of each should therefore be alive
 * at a time, and it must outlive the code under test. RecordingPrompter appends every box with its
 * kind to boxes and answers questions from its answers queue. RecordingDesktop keeps each
 * requested path or address in order.
 */
#pragma once

#include "common/prompter.h"
#include "platform/desktop.h"

#include <QList>
#include <QStringList>

// Records every box and answers questions from a queue (yes when the queue is empty).
class RecordingPrompter final : public Prompter
{
public:
    struct Box
    {
        QString kind; // "warning", "info", "error", "question", "directory"
        QString title;
        QString text;
    };

    RecordingPrompter() { set_prompter(this); }
    ~RecordingPrompter() override { set_prompter(nullptr); }

    void show_warning(QWidget*, const QString& title, const QString& text) override { boxes.append({"warning", title, text}); }
    void show_info(QWidget*, const QString& title, const QString& text) override { boxes.append({"info", title, text}); }
    void show_error(QWidget*, const QString& title, const QString& text) override { boxes.append({"error", title, text}); }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override
    {
        boxes.append({"question", title, text});
        // Answers are taken front first, and an empty queue answers yes: with answers {false}, the
        // first question gets no and every later question gets yes.
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QString ask_directory(QWidget*, const QString& start_dir) override
    {
        // A directory request has no title and records its start folder as the text. folder_answer
        // is returned for every such request and is empty unless a test sets it.
        boxes.append({"directory", QString(), start_dir});
        return folder_answer;
    }

    QList<Box> boxes;
    QList<bool> answers;
    QString folder_answer;
};

// Records what would have been opened or shown.
class RecordingDesktop final : public Desktop
{
public:
    RecordingDesktop() { set_desktop(this); }
    ~RecordingDesktop() override { set_desktop(nullptr); }

    void open_path(const QString& path) override { opened.append(path); }
    void show_in_file_manager(const QString& path) override { shown.append(path); }
    // The address is stored as text, so tests compare plain strings.
    void open_url(const QUrl& url) override { urls.append(url.toString()); }

    QStringList opened;
    QStringList shown;
    QStringList urls;
};
