#pragma once

#include <QString>
#include <QStringList>

#include "updates/jsonvalue.h"

// The update dialog's texts in one language.
struct ChangelogTexts
{
    QString prompt;
    QString btn_update;
    QString btn_later;
    QStringList notes; // each already with its "•  " bullet
};

// The texts for `lang` from the server's "changelog" value: the entry for `lang` when it counts
// as true, else the "Mizo" entry when it does, else none; each of the four texts falls back on
// its own to the built-in default. Values of unexpected kinds count as missing.
ChangelogTexts choose_changelog_texts(const JsonValue& changelog_data, const QString& lang);
