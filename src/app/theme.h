#pragma once

#include <QString>
#include <QStringList>

// Colours of the queue table, its headings and its context menu in one look.
struct TreeColours
{
    QString background, foreground, field_background;
    int row_height;
    QString heading_background, heading_foreground;
    QString selected_background, selected_foreground;
    QString menu_bg, menu_fg, menu_active_bg, menu_active_fg;
};

// The table counts as light only for "light" in any letter case; every other text is dark.
bool is_light_theme(const QString& theme_mode);
TreeColours tree_colours(const QString& theme_mode);
QString tree_style_sheet(const TreeColours& colours);
QString menu_style_sheet(const TreeColours& colours);

// The appearance mode that a theme text selects: "light", "dark", or empty for an unknown text,
// which leaves the current appearance as it is.
QString appearance_mode_for(const QString& theme);
// The whole application's look for "light" or "dark".
QString app_style_sheet(const QString& mode);

// The program's font families in fallback order: Latin, Devanagari, the symbols written as text
// (arrows, triangles), then the colour emoji.
QStringList text_font_families();
// The same without the symbols' font, for texts whose pictographs are written as emoji (with
// U+FE0F), which the colour emoji font then draws.
QStringList emoji_font_families();
