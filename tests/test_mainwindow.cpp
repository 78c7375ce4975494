/*
 * Drives the main window (SorvaneApp) through Qt Test: defaults and settings-file overrides at
 * construction, menu contents, relabelling on language change, looks checked by grabbing painted
 * pixels, clipboard paste, folder browsing, the extension and contact buttons, icon loading and
 * resizing. Each test runs with LOCALAPPDATA pointed at a fresh temporary directory set up in
 * init. A settings file written by write_settings is therefore read only by a window built later
 * in the same test. Labels are compared with translate() through the relabelled() table, so a
 * translated widget is covered only if it has an entry there.
 */
#include "app/sorvaneapp.h"
#include "app/startup.h"
#include "app/theme.h"
#include "platform/executable.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/pixels.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QAbstractItemView>
#include <functional>
#include <memory>

namespace {

// Writes the JSON where the window reads its settings under LOCALAPPDATA. It must run after init
// has repointed that variable and before SorvaneApp is constructed. QVERIFY returns from this
// helper only, so a failed write is recorded but the calling test keeps going.
void write_settings(const QByteArray& json)
{
    QVERIFY(write_file(qEnvironmentVariable("LOCALAPPDATA") + "/Sorvane/app_settings.json", json));
}

// Every relabelled text of the window with the key it shows.
QList<std::pair<std::function<QString(SorvaneApp&)>, QString>> relabelled()
{
    using A = SorvaneApp&;
    // Each pair holds a getter for one widget text and the translation key that text must equal.
    // verify_labels compares every getter with translate(lang, key).
    QList<std::pair<std::function<QString(SorvaneApp&)>, QString>> list = {
        {[](A a) { return a.btn_contact->text(); }, "contact_dev"},
        {[](A a) { return a.lbl_lang_text->text(); }, "lang_label"},
        {[](A a) { return a.lbl_theme_text->text(); }, "theme_label"},
        {[](A a) { return a.url_entry->placeholderText(); }, "url_placeholder"},
        {[](A a) { return a.btn_paste->text(); }, "paste"},
        {[](A a) { return a.btn_add_queue->text(); }, "add_queue"},
        {[](A a) { return a.btn_direct_download->text(); }, "download_now"},
        {[](A a) { return a.lbl_quality->text(); }, "quality"},
        {[](A a) { return a.lbl_subtitle->text(); }, "subtitle"},
        {[](A a) { return a.lbl_save_to->text(); }, "save_to"},
        {[](A a) { return a.btn_browse->text(); }, "browse"},
        {[](A a) { return a.btn_start_all->text(); }, "btn_start_all"},
        {[](A a) { return a.btn_clear_comp->text(); }, "btn_clear_comp"},
        {[](A a) { return a.btn_clear_all->text(); }, "btn_clear_all"},
        {[](A a) { return a.btn_ext->text(); }, "btn_extension"},
        {[](A a) { return a.lbl_parallel->text(); }, "lbl_parallel"},
    };
    // Keys are in column order, so headings[c] is the key for tree column c; the loop bound of 6
    // matches the column count checked in menus_offer_their_choices_in_order.
    const char* headings[] = {"col_id", "col_title", "col_format", "col_status", "col_progress", "col_path"};
    for (int c = 0; c < 6; ++c)
        list.append({[c](A a) { return a.tree->headerItem()->text(c); }, headings[c]});
    // Positions 3, 6 and 9 are skipped because they hold the context menu's separators, so each
    // listed index is a labelled action.
    const std::pair<int, const char*> entries[] = {{0, "ctx_pause"},    {1, "ctx_resume"},   {2, "ctx_stop"},
                                                   {4, "ctx_open_loc"}, {5, "ctx_open_file"}, {7, "ctx_remove"},
                                                   {8, "ctx_clear"},    {10, "ctx_props"}};
    for (const auto& [pos, key] : entries)
        list.append({[pos](A a) { return a.context_menu->actions().at(pos)->text(); }, key});
    return list;
}

// The failure message names the language and key, which pinpoints the first mismatching label. The
// download label is checked on its own because its text takes a "limit" argument, here 12, the
// same as max_queue.
void verify_labels(SorvaneApp& app, const QString& lang)
{
    for (const auto& [text_of, key] : relabelled())
        QVERIFY2(text_of(app) == translate(lang, key), qPrintable(lang + ": " + key));
    QCOMPARE(app.lbl_download_url->text(), translate(lang, "download_url", {{"limit", "12"}}));
}

// grab() renders the widget off-screen, so the colour comes from stylesheet painting rather than
// from the screen. The point is in the widget's own coordinates.
QColor pixel(QWidget* w, QPoint at)
{
    return w->grab().toImage().pixelColor(at);
}

} // namespace

// Holds one temporary directory per test. Replacing the unique_ptr in init deletes the previous
// QTemporaryDir along with its files, so every test starts without a settings file.
class TestMainWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // The settings file is looked up under LOCALAPPDATA, so pointing it at an empty directory
        // gives construction its defaults.
        qputenv("LOCALAPPDATA", dir->path().toUtf8());
    }

    // With no settings file the window falls back to Mizo, Dark, a queue limit of 12 and a save
    // folder of Downloads under home.
    void construction_without_settings()
    {
        SorvaneApp app;
        QCOMPARE(app.windowTitle(), QStringLiteral("Sorvane - v1.0.0"));
        QCOMPARE(app.size(), QSize(960, 780));
        QCOMPARE(app.minimumSize(), QSize(890, 720));
        QCOMPARE(app.max_queue, 12);
        QCOMPARE(app.current_lang, QStringLiteral("Mizo"));
        QCOMPARE(app.current_theme, QStringLiteral("Dark"));
        verify_labels(app, "Mizo");
        QCOMPARE(app.save_entry->text(), QDir(QDir::homePath()).filePath("Downloads"));
        // This check assumes the test home has no Downloads folder; it shows that constructing the
        // window only names the default folder and does not create it.
        QVERIFY(!QFileInfo::exists(QDir(QDir::homePath()).filePath("Downloads")));
        QCOMPARE(app.quality_menu->currentText(), QStringLiteral("Best Quality (Video + Audio)"));
        QCOMPARE(app.subtitle_menu->currentText(), QStringLiteral("English Subtitle"));
        QCOMPARE(app.lang_menu->currentText(), QStringLiteral("Mizo"));
        QCOMPARE(app.theme_menu->currentText(), QStringLiteral("Dark"));
        QVERIFY(app.windowIcon().isNull()); // no app.ico in the working directory
        // Idle dashboard.
        QCOMPARE(app.lbl_speed->text(), QStringLiteral("0.0 MB/s"));
        QCOMPARE(app.lbl_eta->text(), QString::fromUtf8("ETA: --:-- \xE2\x80\xA2 0%"));
        QCOMPARE(app.lbl_size_info->text(), QStringLiteral("Idle / Ready"));
        // The idle dashboard has eight segment bars plus the master bar, and all of them read
        // zero.
        QCOMPARE(app.segment_bars.size(), 8);
        QCOMPARE(bar_value(app.master_progress), 0.0);
        for (auto* bar : app.segment_bars)
            QCOMPARE(bar_value(bar), 0.0);
    }

    void menus_offer_their_choices_in_order()
    {
        SorvaneApp app;
        // Reads items in index order, so the comparisons below check order as well as content.
        auto items = [](QComboBox* c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i)
                l << c->itemText(i);
            return l;
        };
        QCOMPARE(items(app.lang_menu), QStringList({"Mizo", "English", "Hindi"}));
        QCOMPARE(items(app.theme_menu), QStringList({"Dark", "Light"}));
        QCOMPARE(items(app.quality_menu), QUALITY_CHOICES);
        QCOMPARE(items(app.subtitle_menu), SUBTITLE_CHOICES);
        QCOMPARE(app.tree->columnCount(), 6);
        // Only the first five columns have fixed widths here; the width of the last column is not
        // checked.
        const int widths[] = {35, 270, 120, 150, 80};
        for (int c = 0; c < 5; ++c)
            QCOMPARE(app.tree->columnWidth(c), widths[c]);
        QCOMPARE(app.tree->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(app.tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const QList<QAction*> actions = app.context_menu->actions();
        QCOMPARE(actions.size(), 11);
        // The separators at 3, 6 and 9 split the eleven actions into groups of 3, 2, 2 and 1,
        // which are the eight labelled entries listed in relabelled().
        for (int i = 0; i < 11; ++i)
            QCOMPARE(actions.at(i)->isSeparator(), i == 3 || i == 6 || i == 9);
    }

    // Each row gives the settings JSON, the expected current_lang and current_theme, the language
    // whose translations the labels should show, and whether the table gets the light colours.
    // Values are stored as written even when unknown, for example "French" with labels left in
    // Mizo. The lower-case "light" still selects the light table, while "Blue" gets the dark one.
    void construction_from_settings_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("texts_in");
        QTest::addColumn<bool>("light_table");
        QTest::newRow("hindi only") << QByteArray(R"({"language": "Hindi"})") << "Hindi" << "Dark" << "Hindi" << false;
        QTest::newRow("unknown language") << QByteArray(R"({"language": "French", "theme": "Dark"})") << "French"
                                          << "Dark" << "Mizo" << false;
        QTest::newRow("lower-case light") << QByteArray(R"({"theme": "light"})") << "Mizo" << "light" << "Mizo" << true;
        QTest::newRow("unknown theme") << QByteArray(R"({"language": "English", "theme": "Blue"})") << "English"
                                       << "Blue" << "English" << false;
    }
    void construction_from_settings()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, lang);
        QFETCH(QString, theme);
        QFETCH(QString, texts_in);
        QFETCH(bool, light_table);
        write_settings(json);
        SorvaneApp app;
        QCOMPARE(app.current_lang, lang);
        QCOMPARE(app.current_theme, theme);
        // An unknown value matches no combo item, so currentText is empty and the value is
        // expected in placeholderText instead.
        QCOMPARE(app.lang_menu->currentText().isEmpty() ? app.lang_menu->placeholderText() : app.lang_menu->currentText(), lang);
        QCOMPARE(app.theme_menu->currentText().isEmpty() ? app.theme_menu->placeholderText() : app.theme_menu->currentText(), theme);
        verify_labels(app, texts_in);
        QCOMPARE(app.tree->styleSheet(), tree_style_sheet(tree_colours(light_table ? "Light" : "Dark")));
    }

    // Clearing the application stylesheet first shows that construction itself applied the dark
    // sheet for the unknown "Blue". Later, Light followed by an unknown name keeps the light
    // application sheet. Compare looks_paint_the_table, where tree_colours maps an unknown name to
    // the dark table colours.
    void unknown_theme_at_start_still_gets_a_look()
    {
        write_settings(R"({"theme": "Blue"})");
        qApp->setStyleSheet(QString());
        SorvaneApp app;
        QCOMPARE(qApp->styleSheet(), app_style_sheet("dark"));
        app.on_theme_change("Light");
        app.on_theme_change("Solarized"); // unknown later: the look stays as it was
        QCOMPARE(qApp->styleSheet(), app_style_sheet("light"));
    }

    void language_switch_relabels_everything()
    {
        SorvaneApp app;
        // Returning to Hindi after Mizo shows that relabelling works from any previous language,
        // not just from the starting one.
        for (const QString lang : {"English", "Hindi", "Mizo", "Hindi"}) {
            app.on_language_change(lang);
            verify_labels(app, lang);
        }
        // Texts that a language change leaves alone.
        QCOMPARE(app.lbl_size_info->text(), QStringLiteral("Idle / Ready"));
        QCOMPARE(app.lbl_speed->text(), QStringLiteral("0.0 MB/s"));
        QCOMPARE(app.tree->headerItem()->text(0), QStringLiteral("#"));
        QCOMPARE(app.quality_menu->itemText(0), QStringLiteral("Best Quality (Video + Audio)"));
        QCOMPARE(app.windowTitle(), QStringLiteral("Sorvane - v1.0.0"));
    }

    // A language change replaces only the placeholder; here it is the English text, while the
    // typed link stays as it was.
    void typed_link_survives_language_switch()
    {
        SorvaneApp app;
        app.url_entry->setText("https://example.com/x");
        app.on_language_change("English");
        QCOMPARE(app.url_entry->text(), QStringLiteral("https://example.com/x"));
        QCOMPARE(app.url_entry->placeholderText(), QStringLiteral("Paste video / audio link here..."));
    }

    // Each row gives the look name, the row background and the header colour. "LiGhT" shows that
    // the light check ignores case, and any unrecognised name gets the dark colours.
    void looks_paint_the_table_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("heading");
        QTest::newRow("dark") << "Dark" << "#18181b" << "#27272a";
        QTest::newRow("light") << "Light" << "#ffffff" << "#e2e8f0";
        QTest::newRow("LiGhT") << "LiGhT" << "#ffffff" << "#e2e8f0";
        QTest::newRow("other text is dark") << "Solarized" << "#18181b" << "#27272a";
    }
    void looks_paint_the_table()
    {
        QFETCH(QString, theme);
        QFETCH(QString, background);
        QFETCH(QString, heading);
        SorvaneApp app;
        app.show();
        // Switching to Light first means that the dark expectations prove the second call
        // repaints, rather than showing the dark look left over from startup.
        app.on_theme_change("Light");
        app.on_theme_change(theme);
        auto* row = new QTreeWidgetItem(app.tree, QStringList{"1", "x", "q", "Queued", "0%", "/tmp"});
        auto* other = new QTreeWidgetItem(app.tree, QStringList{"2", "y", "q", "Queued", "0%", "/tmp"});
        app.tree->setCurrentItem(row);
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QWidget* viewport = app.tree->viewport();
        const QRect selected = app.tree->visualItemRect(row);
        const QRect plain = app.tree->visualItemRect(other);
        // Rows are 26 pixels tall in every look.
        QCOMPARE(selected.height(), 26);
        // Sampling 3 px inside the right edge of each row, at mid-height, stays clear of the short
        // cell texts. The selected row is #2563eb in every look, and a point 5 px above the
        // viewport bottom, below all rows, must match the plain row background.
        QCOMPARE(pixel(viewport, {selected.right() - 3, selected.center().y()}).name(), QStringLiteral("#2563eb"));
        QCOMPARE(pixel(viewport, {plain.right() - 3, plain.center().y()}).name(), background);
        QCOMPARE(pixel(viewport, {viewport->width() / 2, viewport->height() - 5}).name(), background);
        QCOMPARE(pixel(app.tree->header(), {app.tree->header()->width() - 5, 4}).name(), heading);
        const TreeColours c = tree_colours(theme);
        QCOMPARE(app.context_menu->styleSheet(), menu_style_sheet(c));
        // The context menu text colour is dark slate for light looks and white otherwise,
        // following is_light_theme rather than the exact name.
        QCOMPARE(c.menu_fg, is_light_theme(theme) ? QStringLiteral("#0f172a") : QStringLiteral("white"));
    }

    // There are eight rows, one for each look paired with each of the four combos. The expected
    // list background is #e5e5e5 for Light and #333333 for Dark.
    void option_lists_are_readable_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("list");
        for (const char* theme : {"Light", "Dark"}) {
            const char* list = QByteArray(theme) == "Light" ? "#e5e5e5" : "#333333";
            for (const char* menu : {"language", "theme", "quality", "subtitle"})
                QTest::addRow("%s, %s", theme, menu) << theme << menu << list;
        }
    }
    void option_lists_are_readable()
    {
        // Each open list in each look: an entry that is not the current one is painted on the
        // list colour with text readable on it.
        QFETCH(QString, theme);
        QFETCH(QString, menu);
        QFETCH(QString, list);
        SorvaneApp app;
        app.show();
        app.on_theme_change(theme);
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QComboBox* combo = menu == "language" ? app.lang_menu
                         : menu == "theme"    ? app.theme_menu
                         : menu == "quality"  ? app.quality_menu
                                              : app.subtitle_menu;
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // Checks index 1, or index 0 when 1 is current, so the measured row is never the current
        // highlighted entry; each combo needs at least two items.
        const int other = combo->currentIndex() == 1 ? 0 : 1;
        const QRect row = view->visualRect(view->model()->index(other, 0));
        QVERIFY(!row.isEmpty());
        // Away from the mouse, so that no hover paints the row.
        QCursor::setPos(app.mapToGlobal(QPoint(app.width() - 2, app.height() - 2)));
        const QImage image = view->viewport()->grab().toImage();
        // From its use here, row_contrast yields the row's background colour and the contrast
        // ratio of its text against it. A ratio of at least 4.5 is required.
        const auto [background, text_contrast] = row_contrast(image, row);
        QCOMPARE(background.name(), list);
        QVERIFY2(text_contrast >= 4.5, qPrintable(QString::number(text_contrast)));
        combo->hidePopup();
    }

    void placeholder_shows_only_without_focus_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << "Dark";
        QTest::newRow("light") << "Light";
    }
    // The sampled strip starts 12 px in, is half the entry's width and 10 px tall around the
    // middle. A ratio of 1.0 means a single flat colour, with nothing drawn there, and a ratio
    // above 2.0 means placeholder text is visible.
    void placeholder_shows_only_without_focus()
    {
        // Measured right of the cursor, so that only the placeholder can differ from the entry.
        QFETCH(QString, theme);
        SorvaneApp app;
        app.on_theme_change(theme);
        app.show();
        // hasFocus is true only inside the active window, so the QTRY focus checks below depend on
        // activating the window first.
        QApplication::setActiveWindow(&app);
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QLineEdit* entry = app.url_entry;
        auto drawn = [entry] {
            const QImage image = entry->grab().toImage();
            const QRect text_area(12, entry->height() / 2 - 5, entry->width() / 2, 10);
            return row_contrast(image, text_area).second;
        };
        app.save_entry->setFocus();
        QTRY_VERIFY(app.save_entry->hasFocus());
        QVERIFY2(drawn() > 2.0, "no placeholder without focus");
        entry->setFocus();
        QTRY_VERIFY(entry->hasFocus());
        QCOMPARE(drawn(), 1.0);
        QCOMPARE(entry->placeholderText(), app.tr("url_placeholder"));
        app.on_language_change("Hindi"); // relabelled while focused: still hidden
        QCOMPARE(drawn(), 1.0);
        // A look change while the entry is focused must also keep the placeholder hidden.
        app.on_theme_change(theme == "Dark" ? "Light" : "Dark");
        QCOMPARE(drawn(), 1.0);
        app.save_entry->setFocus();
        QTRY_VERIFY(!entry->hasFocus());
        QVERIFY2(drawn() > 2.0, "placeholder back without focus");
        // Text typed and then deleted while focused: still hidden.
        entry->setFocus();
        QTRY_VERIFY(entry->hasFocus());
        // Typing two letters and deleting both returns the entry to empty text while it is still
        // focused.
        QTest::keyClicks(entry, "ab");
        QTest::keyClick(entry, Qt::Key_Backspace);
        QTest::keyClick(entry, Qt::Key_Backspace);
        QCOMPARE(entry->text(), QString());
        QCOMPARE(drawn(), 1.0);
    }

    // One row per language, because button and menu texts, and the pictographs in them, differ by
    // language.
    void pictographs_take_the_right_font_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* lang : {"Mizo", "English", "Hindi"})
            QTest::newRow(lang) << lang;
    }
    void pictographs_take_the_right_font()
    {
        // As drawn by each widget: a pictograph written with U+FE0F comes from the colour emoji
        // font; one written without it comes from a text font whenever one of ours has it.
        QFETCH(QString, lang);
        const QFont before = QApplication::font();
        // configure_application changes the application font, which is why the previous font is
        // saved above and restored once the checks are done.
        configure_application(*qApp);
        SorvaneApp app;
        app.on_language_change(lang);
        QList<std::pair<QString, QFont>> shown;
        for (const QPushButton* button : app.findChildren<QPushButton*>())
            shown.append({button->text(), button->font()});
        for (const QLabel* label : app.findChildren<QLabel*>())
            shown.append({label->text(), label->font()});
        for (const QAction* action : app.context_menu->actions())
            shown.append({action->text(), app.context_menu->font()});
        // Returns true when some installed family from text_font_families, other than the colour
        // emoji one, has a glyph for c.
        auto text_font_has = [](char32_t c) {
            for (const QString& family : text_font_families())
                if (family != "Noto Color Emoji" && QFontDatabase::families().contains(family)
                    && QRawFont::fromFont(QFont(family)).supportsCharacter(c))
                    return true;
            return false;
        };
        QStringList as_text, as_emoji;
        for (const auto& [text, font] : shown) {
            // Laying out one line produces glyph runs that show which font Qt actually chose for
            // each character after fallback.
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<uint> chars = text.toUcs4();
            // i counts code points while at tracks the UTF-16 offset that glyphRuns expects. For
            // example, with two BMP characters before a pictograph above U+FFFF, the pictograph
            // sits at at=2 and the next character at at=4.
            for (int i = 0, at = 0; i < chars.size(); at += QChar::requiresSurrogates(chars[i]) ? 2 : 1, ++i) {
                const char32_t c = chars[i];
                // Characters below U+2000 are treated as plain text, and U+FE0F is skipped because
                // it only marks the character before it.
                if (c < 0x2000 || c == 0xFE0F)
                    continue;
                const bool emoji_form = i + 1 < chars.size() && chars[i + 1] == 0xFE0F;
                const QList<QGlyphRun> runs = layout.glyphRuns(at, QChar::requiresSurrogates(c) ? 2 : 1);
                QVERIFY(!runs.isEmpty());
                const QString family = runs.first().rawFont().familyName();
                const QString where = text + " U+" + QString::number(c, 16) + " from " + family;
                // The emoji font must be used exactly when the character is followed by U+FE0F or
                // when no text font covers it.
                QVERIFY2((family == "Noto Color Emoji") == (emoji_form || !text_font_has(c)), qPrintable(where));
                (family == "Noto Color Emoji" ? as_emoji : as_text) << text;
            }
        }
        QApplication::setFont(before);
        // Each listed text must contain at least one checked character drawn from the expected
        // kind of font.
        QVERIFY(as_text.contains(app.tr("btn_start_all")));
        QVERIFY(as_text.contains(app.tr("contact_dev")));
        QVERIFY(as_emoji.contains(app.tr("ctx_resume")));
        QVERIFY(as_emoji.contains(app.tr("ctx_props")));
    }

    // Each row gives the clipboard format, the raw bytes and the expected entry text. Only
    // surrounding whitespace is removed, so the inner space in "x=1 y" stays. U+FEFF is not
    // whitespace to the trimming, so both copies survive while the trailing space goes.
    void paste_replaces_entry_with_trimmed_clipboard_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("clipboard");
        QTest::addColumn<QString>("expected");
        const QString text = "text/plain", utf8 = "text/plain;charset=utf-8";
        QTest::newRow("trimmed") << text << QByteArray(" \n\thttps://a.example/v?x=1 y \n") << "https://a.example/v?x=1 y";
        QTest::newRow("empty clipboard") << text << QByteArray() << "";
        // Another program's UTF-8 text, as the clipboard hands it over.
        QTest::newRow("utf-8 with a leading U+FEFF") << utf8 << QByteArray("\xEF\xBB\xBFhttps://clip/\xEF\xBB\xBF ")
                                                     << QStringLiteral("\uFEFFhttps://clip/\uFEFF");
        // The expected string shows which non-ASCII characters at the edges trimming removes and
        // which it keeps.
        QTest::newRow("utf-8 trimmed") << utf8 << QByteArray("\xE3\x80\x80https://a.example/\xE0\xA4\x95 ")
                                       << "https://a.example/\u0915";
    }
    void paste_replaces_entry_with_trimmed_clipboard()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, clipboard);
        QFETCH(QString, expected);
        SorvaneApp app;
        app.url_entry->setText("old text");
        // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is not
        // deleted here.
        auto* mime = new QMimeData;
        mime->setData(format, clipboard);
        QGuiApplication::clipboard()->setMimeData(mime);
        // The click goes through the button's connection; the result replaces "old text" rather
        // than being appended to it.
        app.btn_paste->click();
        QCOMPARE(app.url_entry->text(), expected);
    }

    // When the clipboard holds only binary data, paste still clears the entry instead of keeping
    // the old text.
    void paste_without_text_leaves_entry_empty()
    {
        SorvaneApp app;
        app.url_entry->setText("old text");
        auto* mime = new QMimeData;
        mime->setData("application/octet-stream", "\x01\x02");
        QGuiApplication::clipboard()->setMimeData(mime);
        app.paste_from_clipboard();
        QCOMPARE(app.url_entry->text(), QString());
    }

    void browse_sets_folder_only_when_chosen()
    {
        // The recorder captures each box the window asks for. Until folder_answer is set, the
        // folder prompt yields nothing, and the first click shows that the entry then keeps its
        // text.
        RecordingPrompter boxes;
        SorvaneApp app;
        const QString before = app.save_entry->text();
        app.btn_browse->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, QStringLiteral("directory"));
        // The directory prompt opens at the current save folder.
        QCOMPARE(boxes.boxes[0].text, before);
        QCOMPARE(app.save_entry->text(), before);
        boxes.folder_answer = "/srv/media/new folder";
        app.browse_folder();
        QCOMPARE(app.save_entry->text(), QStringLiteral("/srv/media/new folder"));
        // The chosen folder reaches both the entry and save_dir_var.
        QCOMPARE(app.save_dir_var(), QStringLiteral("/srv/media/new folder"));
    }

    void extension_folder_beside_executable()
    {
        RecordingPrompter boxes;
        RecordingDesktop shell;
        SorvaneApp app;
        app.on_language_change("Hindi");
        // The folder is removed first so the missing case is tested whatever earlier runs left
        // behind. The info box shows the Hindi message with the path, and nothing is opened.
        const QString ext = QDir(executable_dir()).filePath("extension");
        QDir(ext).removeRecursively();
        app.btn_ext->click();
        QCOMPARE(shell.opened, QStringList());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, QStringLiteral("info"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Browser Extension"));
        QCOMPARE(boxes.boxes[0].text, "Extension folder hi a awm lo:\n" + ext);

        // Found from another working directory too; a plain file counts as well.
        const QString before = QDir::currentPath();
        // Changing the working directory shows that the lookup uses executable_dir, not the
        // current path. A plain file at that path is enough to be opened.
        QDir::setCurrent(dir->path());
        QFile file(ext);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        app.open_extension_folder();
        // The file is removed before the assertions so the executable's directory is left as it
        // was. A box count still at 1 shows that no second message appeared.
        QFile::remove(ext);
        QDir::setCurrent(before);
        QCOMPARE(shell.opened, QStringList({ext}));
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void contact_button_opens_contact_page()
    {
        RecordingDesktop shell;
        SorvaneApp app;
        app.btn_contact->click();
        QCOMPARE(shell.urls.size(), 1);
        // The contact button hands exactly one https link to the desktop service.
        QVERIFY(shell.urls[0].startsWith("https://"));
    }

    void window_icon_and_logo_come_from_working_directory()
    {
        const QString before = QDir::currentPath();
        // The icon and the "logo" label are loaded relative to the working directory, so switching
        // to the resources folder makes both appear.
        QDir::setCurrent(SORVANE_SOURCE_DIR "/resources");
        {
            SorvaneApp app;
            QVERIFY(!app.windowIcon().isNull());
            QVERIFY(app.findChild<QLabel*>("logo"));
        }
        // Drawn at 32x32 whatever the picture's shape.
        QDir::setCurrent(dir->path());
        // A wide 64x16 picture and a tall 10x50 one both become a 32x32 pixmap.
        for (const QSize shape : {QSize(64, 16), QSize(10, 50)}) {
            QImage wide(shape, QImage::Format_ARGB32);
            wide.fill(Qt::red);
            QVERIFY(wide.save(dir->filePath("icon.png")));
            SorvaneApp app;
            QVERIFY(app.findChild<QLabel*>("logo"));
            QCOMPARE(app.findChild<QLabel*>("logo")->pixmap().size(), QSize(32, 32));
        }
        // A corrupt logo is skipped without a message.
        QDir::setCurrent(dir->path());
        // With non-image bytes in icon.png, no "logo" label is created, and the "title" label
        // still reads "Sorvane".
        QFile bad(dir->filePath("icon.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a png");
        bad.close();
        {
            SorvaneApp app;
            QVERIFY(!app.findChild<QLabel*>("logo"));
            QCOMPARE(app.findChild<QLabel*>("title")->text(), QStringLiteral("Sorvane"));
        }
        QDir::setCurrent(before);
    }

    void only_the_table_grows_with_the_window()
    {
        SorvaneApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const int table = app.tree->height(), dash = app.lbl_speed->parentWidget()->height();
        const int action = app.btn_start_all->parentWidget()->height();
        // Growing the window from 780 to 980 in height must give all 200 extra pixels to the tree,
        // leaving the dashboard and action-button panels unchanged.
        app.resize(960, 980);
        QTRY_COMPARE(app.tree->height(), table + 200);
        QCOMPARE(app.lbl_speed->parentWidget()->height(), dash);
        QCOMPARE(app.btn_start_all->parentWidget()->height(), action);
    }
};

SORVANE_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
