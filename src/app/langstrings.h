#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// One language's texts: key and text, in the table's key order.
using TextList = std::vector<std::pair<QString, QString>>;
// A language name with its texts.
using LangTable = std::pair<QString, TextList>;

// The interface texts of the three languages; every language has the same keys in the same order.
const std::vector<LangTable>& LANG_STRINGS();

inline const QStringList LANG_CHOICES = {QStringLiteral("Mizo"), QStringLiteral("English"), QStringLiteral("Hindi")};
inline const QStringList QUALITY_CHOICES = {QStringLiteral("Best Quality (Video + Audio)"), QStringLiteral("1080p (Full HD)"),
                                            QStringLiteral("720p (HD)"), QStringLiteral("480p (SD)"),
                                            QStringLiteral("Audio Only (MP3)")};
inline const QStringList SUBTITLE_CHOICES = {QStringLiteral("English Subtitle"), QStringLiteral("Auto (Any Subtitle)"),
                                             QStringLiteral("None (No Subtitle)")};

// Named values for a text's {name} placeholders.
using TextValues = QHash<QString, QString>;

// The key's text in `lang` (Mizo for an unknown language, empty for an unknown key). Placeholders
// are filled only when values are given; names the text does not mention are ignored.
QString translate(const QString& lang, const QString& key, const TextValues& values = {});
