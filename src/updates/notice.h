#pragma once

#include <QString>

#include "updates/jsonvalue.h"

class QWidget;

// What a broadcast notice shows, in one language.
struct NoticeContent
{
    QString id;               // text form of the top-level "id" ("0" when missing), not trimmed
    QString title;            // box title ("Notice" when missing)
    QString message;          // box text
    bool has_message = false; // whether the chosen "message" counts as true
};

// Picks the language entry for `current_lang` (falling back on "Mizo", then the top level)
// and reads id, title and message.
NoticeContent choose_notice_content(const JsonValue& notice, const QString& current_lang);

// Whether a notice is to be shown, given the id stored as the last one shown.
bool notice_should_show(const NoticeContent& content, const QString& last_id);

// The seen-notice file in the per-user data folder.
QString seen_notice_path();

// The stored id, trimmed; "" when the file is missing, unreadable or not UTF-8.
QString read_last_notice_id();

// Stores `id` whole, with no line end, off the UI thread; never creates the data folder.
// A failure is dropped.
void write_last_notice_id(const QString& id);

// Shows a notice once per id: picks its text, compares its id with the stored one, shows the
// information box and, once the box is closed, stores the id.
void handle_broadcast_notice(QWidget* parent, const JsonValue& notice, const QString& current_lang);
