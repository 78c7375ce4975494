#include "updates/changelog.h"

#include "updates/jsonvalue.h"

namespace {

const QString kDefaultPrompt = QStringLiteral("Version thar a chhuak ta! Tunah i update nghal duh em?");
const QString kDefaultUpdate = QStringLiteral("Update Now ⚡");
const QString kDefaultLater = QStringLiteral("Later");
const QString kDefaultNote = QStringLiteral("• System stability and performance improvements.");
const QString kBullet = QStringLiteral("•  ");

const nlohmann::json* truthy_value(const nlohmann::json& object, const std::string& key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || !json_truth(*it))
        return nullptr;
    return &*it;
}

QString text_or(const nlohmann::json& entry, const char* key, const QString& fallback)
{
    const nlohmann::json* v = truthy_value(entry, key);
    return v ? json_text_form(*v) : fallback;
}

} // namespace

ChangelogTexts choose_changelog_texts(const nlohmann::json& changelog_data, const QString& lang)
{
    const nlohmann::json* entry = truthy_value(changelog_data, lang.toStdString());
    if (!entry)
        entry = truthy_value(changelog_data, "Mizo");
    static const nlohmann::json empty = nlohmann::json::object();
    // An entry that is not an object (a text, a list) is read as an empty one.
    const nlohmann::json& chosen = entry && entry->is_object() ? *entry : empty;

    ChangelogTexts out;
    out.prompt = text_or(chosen, "prompt", kDefaultPrompt);
    out.btn_update = text_or(chosen, "btn_update", kDefaultUpdate);
    out.btn_later = text_or(chosen, "btn_later", kDefaultLater);

    const nlohmann::json* notes = truthy_value(chosen, "notes");
    if (notes && notes->is_array()) {
        for (const auto& note : *notes)
            out.notes.append(kBullet + json_text_form(note));
    } else {
        out.notes.append(kBullet + kDefaultNote);
    }
    return out;
}
