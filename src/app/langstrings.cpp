/*
 * Looks up an interface text by language and key in the shared table, falls back to the Mizo texts
 * for an unknown language, and fills {name} placeholders from the given values.
 */
#include "app/langstrings.h"

namespace {

const TextList* texts_of(const QString& lang)
{
    const TextList* mizo = nullptr;
    for (const auto& [name, texts] : LANG_STRINGS()) {
        if (name == lang)
            return &texts;
        if (name == QLatin1String("Mizo"))
            mizo = &texts;
    }
    return mizo;
}

} // namespace

QString translate(const QString& lang, const QString& key, const TextValues& values)
{
    const TextList* texts = texts_of(lang);
    for (const auto& [k, text] : *texts) {
        if (k != key)
            continue;
        if (values.isEmpty())
            return text;
        QString filled = text;
        // Each value replaces every one of its placeholders, e.g. limit = 12 turns {limit} into
        // 12.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            filled.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
        return filled;
    }
    return {};
}
