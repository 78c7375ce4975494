#include "updates/notice.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "common/appdir.h"
#include "common/filewriter.h"
#include "common/prompter.h"
#include "updates/jsonvalue.h"

namespace {

const nlohmann::json* find_key(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// How a title or message that is not a text goes into the box: null as nothing, any other
// value in its text form.
QString box_text(const nlohmann::json& value)
{
    return value.is_null() ? QString() : json_text_form(value);
}

} // namespace

NoticeContent choose_notice_content(const nlohmann::json& notice, const QString& current_lang)
{
    NoticeContent out;
    if (!notice.is_object())
        return out;

    const std::string lang = current_lang.toStdString();
    const nlohmann::json* entry = find_key(notice, lang.c_str());
    if (!entry || !json_truth(*entry))
        entry = find_key(notice, "Mizo");

    // A language entry replaces the top-level title and message as a pair.
    const nlohmann::json& source = entry && entry->is_object() ? *entry : notice;
    const nlohmann::json* title = find_key(source, "title");
    const nlohmann::json* message = find_key(source, "message");
    out.title = title ? box_text(*title) : QStringLiteral("Notice");
    out.message = message ? box_text(*message) : QString();
    out.has_message = message && json_truth(*message);

    const nlohmann::json* id = find_key(notice, "id");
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
    // Strict UTF-8; a leading byte-order mark is kept as part of the text.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decode(bytes);
    if (decode.hasError())
        return QString();
    return text.trimmed();
}

void write_last_notice_id(const QString& id)
{
    // The temporary file lives beside the target, so a missing folder fails there and is not made.
    save_file_in_background(seen_notice_path(), id.toUtf8());
}

void handle_broadcast_notice(QWidget* parent, const nlohmann::json& notice, const QString& current_lang)
{
    const NoticeContent content = choose_notice_content(notice, current_lang);
    if (!notice_should_show(content, read_last_notice_id()))
        return;
    prompter().show_info(parent, content.title, content.message);
    write_last_notice_id(content.id);
}
