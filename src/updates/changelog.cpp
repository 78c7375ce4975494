/*
 * Picks the update dialog's texts from the server's changelog data, falling back to the built-in
 * defaults field by field. Truthiness follows json_truth, so empty texts, empty lists and zeros
 * count as missing.
 */
#include "updates/changelog.h"

#include "updates/jsonvalue.h"

namespace {

const QString kDefaultPrompt = QStringLiteral("Version thar a chhuak ta! Tunah i update nghal duh em?");
const QString kDefaultUpdate = QStringLiteral("Update Now ⚡");
const QString kDefaultLater = QStringLiteral("Later");
const QString kDefaultNote = QStringLiteral("• System stability and performance improvements.");
const QString kBullet = QStringLiteral("•  ");

const JsonValue* truthy_value(const JsonValue& object, QStringView key)
{
    const JsonValue* v = object.find(key);
    return v && json_truth(*v) ? v : nullptr;
}

QString text_or(const JsonValue& entry, const char16_t* key, const QString& fallback)
{
    const JsonValue* v = truthy_value(entry, key);
    return v ? json_text_form(*v) : fallback;
}

} // namespace

ChangelogTexts choose_changelog_texts(const JsonValue& changelog_data, const QString& lang)
{
    // A truthy entry that is not an object still wins over the "Mizo" entry. In that case every
    // text falls back to its default.
    const JsonValue* entry = truthy_value(changelog_data, lang);
    if (!entry)
        entry = truthy_value(changelog_data, u"Mizo");
    static const JsonValue empty = JsonValue::object();
    // An entry that is not an object (a text, a list) is read as an empty one.
    const JsonValue& chosen = entry && entry->is_object() ? *entry : empty;

    ChangelogTexts out;
    out.prompt = text_or(chosen, u"prompt", kDefaultPrompt);
    out.btn_update = text_or(chosen, u"btn_update", kDefaultUpdate);
    out.btn_later = text_or(chosen, u"btn_later", kDefaultLater);

    const JsonValue* notes = truthy_value(chosen, u"notes");
    // Each note goes through json_text_form, so numbers or nested values show as their text. An
    // empty list, or a value that is not a list, gives the single default note.
    if (notes && notes->is_list()) {
        for (const JsonValue& note : notes->items())
            out.notes.append(kBullet + json_text_form(note));
    } else {
        out.notes.append(kBullet + kDefaultNote);
    }
    return out;
}
