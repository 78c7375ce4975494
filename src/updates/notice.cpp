#include "updates/notice.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include "common/appdir.h"
#include "common/filewriter.h"
#include "common/prompter.h"
#include "common/utf8text.h"
#include "common/whitespace.h"
#include "updates/jsonvalue.h"

namespace {

// How a title or message that is not a text goes into the box: null as nothing, any other
// value in its text form.
QString box_text(const JsonValue& value)
{
    return value.is_null() ? QString() : json_text_form(value);
}

} // namespace

NoticeContent choose_notice_content(const JsonValue& notice, const QString& current_lang)
{
    NoticeContent out;
    if (!notice.is_object())
        return out;

    const JsonValue* entry = notice.find(current_lang);
    if (!entry || !json_truth(*entry))
        entry = notice.find(u"Mizo");

    // A language entry replaces the top-level title and message as a pair.
    const JsonValue& source = entry && entry->is_object() ? *entry : notice;
    const JsonValue* title = source.find(u"title");
    const JsonValue* message = source.find(u"message");
    out.title = title ? box_text(*title) : QStringLiteral("Notice");
    out.message = message ? box_text(*message) : QString();
    out.has_message = message && json_truth(*message);

    const JsonValue* id = notice.find(u"id");
    out.id = id ? json_text_form(*id) : QStringLiteral("0");
    return out;
}

bool notice_should_show(const NoticeContent& content, const QString& last_id)
{
    return content.has_message && content.id != QLatin1String("0") && content.id != last_id;
}

QString seen_notice_path()
{
    return QDir(app_dir()).filePath(QStringLiteral("last_notice.dat"));
}

QString read_last_notice_id()
{
    // A notice handled earlier in this run may still be saving its id.
    wait_for_background_saves(seen_notice_path());
    QFile file(seen_notice_path());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString();
    // Strict UTF-8, a sequence cut off at the end included; a leading U+FEFF is part of the text.
    const std::optional<QString> text = strict_utf8_text(bytes);
    if (!text)
        return QString();
    return trim_white_space(*text);
}

void write_last_notice_id(const QString& id)
{
    // An id holding an unpaired surrogate has no UTF-8 form: nothing is stored, rather than a
    // substitute that would never match it.
    QStringEncoder encode(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = encode(id);
    if (encode.hasError())
        return;
    // The temporary file lives beside the target, so a missing folder fails there and is not made.
    save_file_in_background(seen_notice_path(), bytes);
}

void handle_broadcast_notice(QWidget* parent, const JsonValue& notice, const QString& current_lang)
{
    const NoticeContent content = choose_notice_content(notice, current_lang);
    if (!notice_should_show(content, read_last_notice_id()))
        return;
    prompter().show_info(parent, content.title, content.message);
    write_last_notice_id(content.id);
}
