/*
 * Turns a theme text into colours and Qt style sheets, and lists the program's font families.
 * tree_colours picks one of two fixed TreeColours sets, which tree_style_sheet and
 * menu_style_sheet fill into numbered %n placeholders. app_style_sheet instead picks a Look and
 * swaps @name tokens in one template for that Look's colours. The table helpers accept "light" in
 * any letter case, while app_style_sheet needs exactly lower-case "light"; appearance_mode_for
 * yields that form by lowering its input first.
 */
#include "app/theme.h"

bool is_light_theme(const QString& theme_mode)
{
    return theme_mode.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0;
}

TreeColours tree_colours(const QString& theme_mode)
{
    // The values fill TreeColours in its field order: background, foreground, field background,
    // row height 26, heading background and foreground, selected background and foreground, then
    // the four menu colours.
    if (is_light_theme(theme_mode))
        return {"#ffffff", "#0f172a", "#ffffff", 26, "#e2e8f0", "#0f172a", "#2563eb", "#ffffff",
                "#f8fafc", "#0f172a", "#2563eb", "#ffffff"};
    // Every text that is not "light" in some letter case, the empty text included, gets this dark
    // set.
    return {"#18181b", "#f8fafc", "#18181b", 26, "#27272a", "#94a3b8", "#2563eb", "#ffffff",
            "#27272a", "white", "#2563eb", "#ffffff"};
}

// The first arg call fills %1 to %3. arg(int) then replaces the lowest placeholder left, %4, with
// the row height. The last call fills %5 to %8. Each placeholder is replaced at every place it
// occurs, so %3 colours both the table's alternate rows and the heading dividers.
QString tree_style_sheet(const TreeColours& c)
{
    return QStringLiteral(
               "QTreeWidget { background-color: %1; color: %2; alternate-background-color: %3; border: none;"
               " outline: 0; }"
               "QTreeWidget::item { height: %4px; border: none; }"
               "QTreeWidget::item:selected { background-color: %7; color: %8; }"
               "QHeaderView { background-color: %3; }"
               "QHeaderView::section { background-color: %5; color: %6; font-family: 'Segoe UI';"
               " font-size: 9pt; font-weight: bold; border: none; border-right: 1px solid %3; padding: 3px; }")
        .arg(c.background, c.foreground, c.field_background)
        .arg(c.row_height)
        .arg(c.heading_background, c.heading_foreground, c.selected_background, c.selected_foreground);
}

// %3, the menu's active background, also draws the menu border. The separator line takes the
// table's heading text colour.
QString menu_style_sheet(const TreeColours& c)
{
    return QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 2px; }"
                          "QMenu::item { padding: 4px 18px 4px 10px; background-color: transparent; }"
                          "QMenu::item:selected { background-color: %3; color: %4; }"
                          "QMenu::separator { height: 1px; background: %5; margin: 3px 4px; }")
        .arg(c.menu_bg, c.menu_fg, c.menu_active_bg, c.menu_active_fg, c.heading_foreground);
}

// The test is case-insensitive, so "Light" gives "light", and "system" gives the empty text.
QString appearance_mode_for(const QString& theme)
{
    const QString lower = theme.toLower();
    return lower == QLatin1String("light") || lower == QLatin1String("dark") ? lower : QString();
}

namespace {

// The field order must match the positional values in kLight and kDark; swapping two fields here
// would swap their colours in every style sheet.
struct Look
{
    const char *window, *frame, *button, *button_hover, *button_text, *text, *entry, *entry_border,
        *placeholder, *menu, *menu_arrow, *dropdown, *dropdown_hover, *track, *fill, *disabled_text;
};

constexpr Look kLight{"#EBEBEB", "#DBDBDB", "#3B8ED0", "#36719F", "#DCE4EE", "#1A1A1A", "#F9F9FA", "#979DA2",
                      "#858585", "#3B8ED0", "#36719F", "#E5E5E5", "#BFBFBF", "#939BA2", "#3B8ED0", "#8E9398"};
constexpr Look kDark{"#242424", "#2B2B2B", "#1F6AA5", "#144870", "#DCE4EE", "#DCE4EE", "#343638", "#565B5E",
                     "#9E9E9E", "#1F6AA5", "#144870", "#333333", "#474747", "#4A4D50", "#1F6AA5", "#8E9398"};

} // namespace

QString app_style_sheet(const QString& mode)
{
    // The comparison is case-sensitive, so "Light" or an empty mode gets the dark look.
    const Look& l = mode == QLatin1String("light") ? kLight : kDark;
    QString s = QStringLiteral(R"(
QWidget#SorvaneApp, QDialog { background-color: @window; }
QLabel { color: @text; background: transparent; }
QFrame[card="true"] { background-color: @frame; border-radius: 10px; }
QFrame[card="false"] { background: transparent; }
QPushButton { background-color: @button; color: @button_text; border: none; border-radius: 6px; padding: 0 10px; }
QPushButton:hover { background-color: @button_hover; }
QPushButton:disabled { color: @disabled_text; }
QLineEdit { background-color: @entry; color: @text; border: 2px solid @entry_border; border-radius: 6px;
            padding: 0 6px; selection-background-color: @fill; }
QComboBox { background-color: @menu; color: @button_text; border: none; border-radius: 6px; padding: 0 8px; }
QComboBox:hover { background-color: @menu_arrow; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 22px; border: none;
                       background-color: @menu_arrow; border-top-right-radius: 6px; border-bottom-right-radius: 6px; }
QComboBox::down-arrow { image: url(:/sorvane/arrow.png); width: 10px; height: 6px; }
QComboBox QAbstractItemView { background-color: @dropdown; color: @text; border: none; outline: 0;
                              selection-background-color: @dropdown_hover; selection-color: @text; }
QComboBox QAbstractItemView::item { border: none; padding: 2px 4px; }
QComboBox QAbstractItemView::item:selected { background-color: @dropdown_hover; color: @text; }
QProgressBar { background-color: @track; border: none; border-radius: 5px; }
QProgressBar::chunk { background-color: @fill; border-radius: 5px; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QMessageBox { background-color: @window; }
QPushButton[compact="true"] { padding: 0 2px; }
QPushButton[tone="contact"] { background-color: #1e293b; color: #38bdf8; }
QPushButton[tone="contact"]:hover { background-color: #334155; }
QPushButton[tone="slate"] { background-color: #334155; }
QPushButton[tone="slate"]:hover { background-color: #475569; }
QPushButton[tone="blue"] { background-color: #2563eb; }
QPushButton[tone="blue"]:hover { background-color: #1d4ed8; }
QPushButton[tone="green"] { background-color: #16a34a; }
QPushButton[tone="green"]:hover { background-color: #15803d; }
QPushButton[tone="grey"] { background-color: #3f3f46; }
QPushButton[tone="grey"]:hover { background-color: #52525b; }
QPushButton[tone="red"] { background-color: #991b1b; }
QPushButton[tone="red"]:hover { background-color: #b91c1c; }
QLabel[accent="true"] { color: #38bdf8; }
QProgressBar[bar="master"], QProgressBar[bar="master"]::chunk { border-radius: 5px; }
QProgressBar[bar="master"]::chunk { background-color: #38bdf8; }
QProgressBar[bar="segment"], QProgressBar[bar="segment"]::chunk { border-radius: 3px; }
QProgressBar[bar="segment"]::chunk { background-color: #10b981; }
)");
    // Each longer name comes before any name that is its prefix. If "@button" were replaced first,
    // "@button_hover" would become "#3B8ED0_hover" in the light look and that rule would break.
    // The same holds for @entry, @menu and @dropdown.
    const std::pair<const char*, const char*> vars[] = {
        {"@window", l.window},       {"@frame", l.frame},
        {"@button_hover", l.button_hover}, {"@button_text", l.button_text},
        {"@button", l.button},       {"@text", l.text},
        {"@entry_border", l.entry_border}, {"@entry", l.entry},
        {"@placeholder", l.placeholder},   {"@menu_arrow", l.menu_arrow},
        {"@menu", l.menu},           {"@dropdown_hover", l.dropdown_hover},
        {"@dropdown", l.dropdown},   {"@track", l.track},
        {"@fill", l.fill},           {"@disabled_text", l.disabled_text}};
    // QString::replace swaps every occurrence of a name, so a colour used in several rules changes
    // in all of them.
    for (const auto& [name, value] : vars)
        s.replace(QLatin1String(name), QLatin1String(value));
    return s;
}

QStringList text_font_families()
{
    // Qt tries these families in this order for each character that the earlier families lack.
    return {QStringLiteral("Roboto"), QStringLiteral("Noto Sans Devanagari"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Color Emoji")};
}

QStringList emoji_font_families()
{
    // Qt 6.4 picks the font of each character by the family order alone and ignores U+FE0F, so
    // "▶️" would take the text triangle of the symbol font. Leaving the symbol font out (rather
    // than moving it) also keeps this list apart in Qt's font cache, which tells lists with the
    // same first family apart only by their length.
    return {QStringLiteral("Roboto"), QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Color Emoji")};
}
