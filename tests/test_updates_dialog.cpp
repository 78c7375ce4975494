/*
 * Builds UpdateChangelogDialog over a shown 900×700 parent widget that init creates and cleanup
 * deletes, and inspects the dialog through its public members. The texts table maps a changelog,
 * language and force value to the expected prompt, button texts, presence of Later, and notes.
 * Other slots check language switching, the language list's contrast in both looks, geometry and
 * window flags, and which ways of closing the dialog work. They also check that a language switch
 * writes no settings, and save screenshots to the temp directory. Every dialog is a child of
 * main_, so deleting main_ in cleanup also removes any dialog still open.
 */
#include "app/theme.h"
#include "common/appdir.h"
#include "support/files.h"
#include "support/pixels.h"
#include "support/testenv.h"
#include "updates/updatedialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace {

// JSON written with single quotes, for readable tables.
JsonValue j(const char* text)
{
    // Parses straight to a JsonValue. value() assumes the text is valid, which every table here
    // satisfies.
    return parse_json_answer(QByteArray(text).replace('\'', '"')).value();
}

// The built-in texts the dialog falls back to. kDefaultNote already contains the "•  " prefix in
// front of a text that itself starts with "• ".
const QString kPrompt = QStringLiteral("Version thar a chhuak ta! Tunah i update nghal duh em?");
const QString kUpdate = QStringLiteral("Update Now ⚡");
const QString kDefaultNote = QStringLiteral("•  • System stability and performance improvements.");

QStringList note_texts(const UpdateChangelogDialog& dlg)
{
    QStringList out;
    const QWidget* inner = dlg.notes_box->widget();
    // Only direct children are collected, so labels nested deeper are left out; the list follows
    // child order, not layout order.
    for (const QLabel* label : inner->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        out << label->text();
    return out;
}

// The order the notes are laid out in, top to bottom.
QStringList notes_top_to_bottom(const UpdateChangelogDialog& dlg)
{
    QList<QLabel*> labels = dlg.notes_box->widget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Sorted by y so that the check reflects what the user sees from top to bottom.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList out;
    for (const QLabel* label : labels)
        out << label->text();
    return out;
}

// A close request as the window system sends it when the user presses the close control.
bool user_closes(QWidget* w)
{
    QCloseEvent event;
    // Marked spontaneous so the event looks as if it came from the window system, unlike a close()
    // call from the program.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify delivers the event synchronously, so isAccepted afterwards reports whether the dialog
    // allowed the close.
    QApplication::instance()->notify(w, &event);
    return event.isAccepted();
}

} // namespace

class TestUpdatesDialog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        main_ = new QWidget;
        main_->resize(900, 700);
        // Shown so that the dialogs have a visible main window.
        main_->show();
    }
    void cleanup() { delete main_; }

    void texts_data()
    {
        QTest::addColumn<JsonValue>("changelog");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<JsonValue>("forced");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("later"); // null: no Later button
        QTest::addColumn<QStringList>("notes");

        const QStringList def{kDefaultNote};
        const JsonValue no = j("false");
        // "Two bullets" refers to kDefaultNote, which starts with two bullet signs.
        QTest::newRow("empty changelog: all defaults, two bullets")
            << j("{}") << "Mizo" << no << kPrompt << kUpdate << "Later" << def;
        // A null changelog behaves like an empty one.
        QTest::newRow("null changelog") << JsonValue() << "English" << no << kPrompt << kUpdate << "Later" << def;
        QTest::newRow("full English entry, three notes in order")
            << j("{'English':{'prompt':'P','btn_update':'U','btn_later':'L','notes':['a','b','c']},"
                 "'Mizo':{'prompt':'ZP'}}")
            << "English" << no << "P" << "U" << "L" << QStringList{"•  a", "•  b", "•  c"};
        // When the chosen language has no entry, the Mizo entry is used in full.
        QTest::newRow("no English entry: the Mizo one")
            << j("{'Mizo':{'prompt':'ZP','btn_update':'ZU','btn_later':'ZL','notes':['z']}}") << "English" << no
            << "ZP" << "ZU" << "ZL" << QStringList{"•  z"};
        // An empty-string entry counts as missing, so the Mizo entry is used.
        QTest::newRow("false English entry: the Mizo one")
            << j("{'English':'','Mizo':{'prompt':'ZP'}}") << "English" << no << "ZP" << kUpdate << "Later" << def;
        // Once an entry is chosen, each missing key falls back to the built-in text, not to that
        // key in the Mizo entry.
        QTest::newRow("each key falls back to the built-in, never to Mizo")
            << j("{'English':{'prompt':'P'},'Mizo':{'btn_update':'ZU','btn_later':'ZL','notes':['z']}}")
            << "English" << no << "P" << kUpdate << "Later" << def;
        // An empty prompt or an empty notes list counts as missing.
        QTest::newRow("empty prompt and empty notes: defaults")
            << j("{'Hindi':{'prompt':'','notes':[],'btn_update':'HU'}}") << "Hindi" << no << kPrompt << "HU"
            << "Later" << def;
        // Other kinds of notes appear in their text form: null becomes "None" and 2.0 becomes
        // "2.0".
        QTest::newRow("notes of other kinds in their text form")
            << j("{'Mizo':{'notes':[3,null,2.0,'x']}}") << "Mizo" << no << kPrompt << kUpdate << "Later"
            << QStringList{"•  3", "•  None", "•  2.0", "•  x"};
        // When forced, no Later button exists at all, and btn_later's text is ignored.
        QTest::newRow("forced: no Later, its text ignored")
            << j("{'Mizo':{'btn_later':'ZL','btn_update':'ZU'}}") << "Mizo" << j("true") << kPrompt << "ZU"
            << QString() << def;
        // The string "false" is non-empty and therefore counts as forced.
        QTest::newRow("forced by the text false") << j("{}") << "Mizo" << j("'false'") << kPrompt << kUpdate
                                                  << QString() << def;
        QTest::newRow("force value 0 is not forced") << j("{}") << "Mizo" << j("0") << kPrompt << kUpdate
                                                     << "Later" << def;
        QTest::newRow("changelog a text: defaults") << j("'notes'") << "Mizo" << no << kPrompt << kUpdate
                                                    << "Later" << def;
        // Unlike an empty-string entry, a list entry does not lead to the Mizo entry.
        QTest::newRow("entry a list: defaults, Mizo not used")
            << j("{'English':['a'],'Mizo':{'prompt':'ZP'}}") << "English" << no << kPrompt << kUpdate << "Later"
            << def;
        QTest::newRow("notes a text: the default note") << j("{'Mizo':{'notes':'abc'}}") << "Mizo" << no << kPrompt
                                                        << kUpdate << "Later" << def;
        QTest::newRow("prompt a number: its text form") << j("{'Mizo':{'prompt':5}}") << "Mizo" << no << "5"
                                                        << kUpdate << "Later" << def;
        // Markup is shown literally; the slot checks the prompt's PlainText format.
        QTest::newRow("markup shown as plain text") << j("{'Mizo':{'prompt':'<b>x</b>','notes':['<i>y</i>']}}")
                                                    << "Mizo" << no << "<b>x</b>" << kUpdate << "Later"
                                                    << QStringList{"•  <i>y</i>"};
    }
    void texts()
    {
        QFETCH(JsonValue, changelog);
        QFETCH(QString, lang);
        QFETCH(JsonValue, forced);
        QFETCH(QString, prompt);
        QFETCH(QString, update);
        QFETCH(QString, later);
        QFETCH(QStringList, notes);

        auto* dlg = new UpdateChangelogDialog(main_, "1.2.0", "https://x.example/a.exe", changelog, forced, lang);
        QCOMPARE(dlg->lbl_prompt->text(), prompt);
        QCOMPARE(dlg->lbl_prompt->textFormat(), Qt::PlainText);
        QCOMPARE(dlg->btn_update->text(), update);
        if (later.isNull()) {
            QVERIFY(!dlg->btn_later);
            // No child carries that object name either, so the button is absent rather than
            // hidden.
            QVERIFY(!dlg->findChild<QPushButton*>("btn_later"));
        } else {
            QVERIFY(dlg->btn_later);
            QCOMPARE(dlg->btn_later->text(), later);
        }
        // Retried because the labels' positions settle only after the layout has run.
        QTRY_COMPARE(notes_top_to_bottom(*dlg), notes);
        QCOMPARE(dlg->lang_btn->currentText(), lang);
    }

    void switching_language_replaces_the_notes()
    {
        const JsonValue changelog = j("{'English':{'prompt':'EP','btn_update':'EU','btn_later':'EL',"
                                 "'notes':['1','2','3','4','5']},"
                                 "'Hindi':{'prompt':'HP','btn_update':'HU','btn_later':'HL','notes':['a','b']}}");
        auto* dlg = new UpdateChangelogDialog(main_, "2.0", "u", changelog, JsonValue::boolean(false), "English");
        QCOMPARE(note_texts(*dlg).size(), 5);
        // Disabled first, to show that a language switch changes the labels but keeps the enabled
        // state.
        dlg->btn_update->setEnabled(false);

        // The menu is worked from the keyboard, as a user would: English -> Hindi.
        dlg->lang_btn->setFocus();
        // Down moves the list from English at index 1 to Hindi at index 2, which switches the
        // language.
        QTest::keyClick(dlg->lang_btn, Qt::Key_Down);
        QCOMPARE(dlg->current_lang, QStringLiteral("Hindi"));
        QCOMPARE(note_texts(*dlg), (QStringList{"•  a", "•  b"}));
        QCOMPARE(dlg->lbl_prompt->text(), QStringLiteral("HP"));
        QCOMPARE(dlg->btn_update->text(), QStringLiteral("HU"));
        QCOMPARE(dlg->btn_later->text(), QStringLiteral("HL"));
        QVERIFY(!dlg->btn_update->isEnabled()); // relabelled, state untouched

        // Called directly; with no Mizo entry, the built-in texts return.
        dlg->on_lang_switch("Mizo"); // no Mizo entry: defaults
        QCOMPARE(note_texts(*dlg), QStringList{kDefaultNote});
        QCOMPARE(dlg->lbl_prompt->text(), kPrompt);
    }

    void language_list_is_readable_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("list");
        QTest::newRow("light") << "light" << "#e5e5e5";
        QTest::newRow("dark") << "dark" << "#333333";
    }
    void language_list_is_readable()
    {
        // The open language list in the application's look: an entry that is not the current one.
        QFETCH(QString, mode);
        QFETCH(QString, list);
        // The application's style sheet for the row's look. It is cleared again before the
        // comparisons, so a failing comparison does not leave it set.
        qApp->setStyleSheet(app_style_sheet(mode));
        auto* dlg = new UpdateChangelogDialog(main_, "1.2.0", "u", JsonValue::object());
        // The window must be exposed before its popup can open and be grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        dlg->lang_btn->showPopup();
        QAbstractItemView* view = dlg->lang_btn->view();
        QTRY_VERIFY(view->isVisible());
        // Row 1 is English, which is not the current entry, since the dialog starts in Mizo.
        const QRect row = view->visualRect(view->model()->index(1, 0));
        // Reads the row's background and the contrast of its text from a grab of the list. 4.5 is
        // the usual minimum contrast ratio for normal text.
        const auto [background, text_contrast] = row_contrast(view->viewport()->grab().toImage(), row);
        dlg->lang_btn->hidePopup();
        qApp->setStyleSheet(QString());
        QCOMPARE(background.name(), list);
        QVERIFY2(text_contrast >= 4.5, qPrintable(QString::number(text_contrast)));
    }

    void frame_and_layout()
    {
        auto* dlg = new UpdateChangelogDialog(main_, "1.2.0", "u", JsonValue::object());
        // The title and the heading both carry the version given to the constructor.
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Sorvane - Update Available (v1.2.0)"));
        QLabel* heading = dlg->findChild<QLabel*>("heading");
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("🚀 Version 1.2.0 Update"));
        // Initial size 540×510, with a minimum of 500×470.
        QCOMPARE(dlg->size(), QSize(540, 510));
        QCOMPARE(dlg->minimumSize(), QSize(500, 470));
        // The dialog stays on top but is not modal and holds no mouse or keyboard grab, so the
        // main window stays usable.
        QVERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dlg->isVisible());
        QVERIFY(!dlg->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QWidget::mouseGrabber());
        QVERIFY(!QWidget::keyboardGrabber());
        // Its own window: the X11 platform writes WM_TRANSIENT_FOR for a transient parent and for
        // any window of a dialog type.
        QVERIFY(dlg->windowHandle());
        QCOMPARE(dlg->windowHandle()->transientParent(), nullptr);
        QCOMPARE(dlg->windowHandle()->type(), Qt::Window);
        QCOMPARE(dlg->parentWidget(), main_);
        QCOMPARE(dlg->lang_btn->size(), QSize(100, 28));
        // Three languages in a fixed order, with Mizo selected by default.
        QCOMPARE(dlg->lang_btn->count(), 3);
        QCOMPARE(dlg->lang_btn->itemText(0), QStringLiteral("Mizo"));
        QCOMPARE(dlg->lang_btn->itemText(1), QStringLiteral("English"));
        QCOMPARE(dlg->lang_btn->itemText(2), QStringLiteral("Hindi"));
        QCOMPARE(dlg->current_lang, QStringLiteral("Mizo"));

        // "Later" left of "Update Now", the two sharing the row with 8 pixels between them.
        QTRY_VERIFY(dlg->btn_later->width() > 100);
        QCOMPARE(dlg->btn_update->height(), 38);
        QCOMPARE(dlg->btn_later->height(), 38);
        QVERIFY(qAbs(dlg->btn_later->width() - dlg->btn_update->width()) <= 1);
        // 8 px between the buttons and 20 px margins on both sides.
        QCOMPARE(dlg->btn_update->x() - (dlg->btn_later->x() + dlg->btn_later->width()), 8);
        QCOMPARE(dlg->btn_later->x(), 20);
        QCOMPARE(dlg->btn_update->x() + dlg->btn_update->width(), dlg->width() - 20);
    }

    void forced_dialog_cannot_be_dismissed()
    {
        // QPointer becomes null once the dialog is deleted, which lets the test detect
        // self-deletion.
        QPointer<UpdateChangelogDialog> dlg = new UpdateChangelogDialog(main_, "3.0", "u", JsonValue::object(), JsonValue::boolean(true));
        QVERIFY(!user_closes(dlg));
        QTest::keyClick(dlg, Qt::Key_Escape);
        // Pending deferred deletions are run now, so a deleteLater from Escape would already have
        // taken effect before the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        // Update Now fills the row alone.
        QTRY_COMPARE(dlg->btn_update->x(), 20);
        // The full width minus the two 20 px margins.
        QCOMPARE(dlg->btn_update->width(), dlg->width() - 40);
        // The program itself may still close it (end of a self-update).
        dlg->close();
        // A close from the program is accepted, and the dialog then deletes itself.
        QTRY_VERIFY(!dlg);
    }

    void unforced_dialog_closes_and_deletes_itself_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Later") << "later";
        QTest::newRow("close control") << "close control";
        QTest::newRow("Escape") << "escape";
    }
    void unforced_dialog_closes_and_deletes_itself()
    {
        QFETCH(QString, how);
        QPointer<UpdateChangelogDialog> dlg = new UpdateChangelogDialog(main_, "3.0", "u", JsonValue::object(), JsonValue::boolean(false));
        if (how == "later")
            QTest::mouseClick(dlg->btn_later, Qt::LeftButton);
        else if (how == "close control")
            QVERIFY(user_closes(dlg));
        else
            QTest::keyClick(dlg, Qt::Key_Escape);
        // Each of the three ways of closing deletes the dialog and leaves the main window shown.
        QTRY_VERIFY(!dlg);
        QVERIFY(main_->isVisible());
    }

    void language_switch_leaves_the_settings_alone()
    {
        QVERIFY(ensure_app_dir());
        const QString settings = QDir(app_dir()).filePath("app_settings.json");
        const QByteArray before = "{\n  \"language\": \"English\"\n}";
        QVERIFY(write_file(settings, before));
        // The settings file, the directory listing and main_'s language property are recorded
        // before the switches and compared after them.
        const QStringList files_before = QDir(app_dir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        main_->setProperty("current_lang", "English");

        auto* dlg = new UpdateChangelogDialog(main_, "2.0", "u", JsonValue::object(), JsonValue::boolean(false), "English");
        dlg->on_lang_switch("Hindi");
        dlg->on_lang_switch("Mizo");
        // Runs any queued work so that a delayed write would happen before the checks.
        QCoreApplication::processEvents();

        QCOMPARE(read_file(settings), before);
        QCOMPARE(QDir(app_dir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), files_before);
        QCOMPARE(main_->property("current_lang").toString(), QStringLiteral("English"));
    }

    void screenshots_in_each_language()
    {
        const JsonValue changelog = j(
            "{'Mizo':{'prompt':'Version thar a chhuak ta! Tunah i update nghal duh em?',"
            "'btn_update':'Update Rawh ⚡','btn_later':'Nakinah',"
            "'notes':['Download chak zawk a ni ta.','Queue-ah video 12 thlenga dah theih.']},"
            "'English':{'prompt':'A new version is available! Would you like to update now?',"
            "'notes':['Faster downloads over several connections at once, with fewer stalls on slow networks.',"
            "'Subtitles are embedded automatically.','Fixed a crash when pasting a very long link.']},"
            "'Hindi':{'prompt':'\\u0928\\u092f\\u093e \\u0938\\u0902\\u0938\\u094d\\u0915\\u0930\\u0923 "
            "\\u0909\\u092a\\u0932\\u092c\\u094d\\u0927 \\u0939\\u0948! \\u0915\\u094d\\u092f\\u093e "
            "\\u0905\\u092d\\u0940 \\u0905\\u092a\\u0921\\u0947\\u091f \\u0915\\u0930\\u0947\\u0902?',"
            "'btn_update':'\\u0905\\u092d\\u0940 \\u0905\\u092a\\u0921\\u0947\\u091f \\u0915\\u0930\\u0947\\u0902 \\u26a1',"
            "'btn_later':'\\u092c\\u093e\\u0926 \\u092e\\u0947\\u0902',"
            "'notes':['\\u0924\\u0947\\u091c\\u093c \\u0921\\u093e\\u0909\\u0928\\u0932\\u094b\\u0921\\u0964']}}");
        auto* dlg = new UpdateChangelogDialog(main_, "1.2.0", "u", changelog, JsonValue::boolean(false), "Mizo");
        // Saves one PNG per language to the temp directory, replacing earlier files; only the
        // success of saving is checked.
        for (const QString lang : {"Mizo", "English", "Hindi"}) {
            dlg->on_lang_switch(lang);
            QCoreApplication::processEvents();
            const QString path = QDir::temp().filePath("sorvane_update_dialog_" + lang + ".png");
            QVERIFY(dlg->grab().save(path));
        }
        // A null changelog shown in Hindi, saved as the defaults picture.
        auto* plain = new UpdateChangelogDialog(main_, "1.2.0", "u", JsonValue(), JsonValue::boolean(false), "Hindi");
        QCoreApplication::processEvents();
        QVERIFY(plain->grab().save(QDir::temp().filePath("sorvane_update_dialog_defaults.png")));

        // Forced, under a dark look set after the dialog was made (the look can change while it is open).
        auto* forced = new UpdateChangelogDialog(main_, "1.2.0", "u", changelog, JsonValue::boolean(true), "English");
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor("#242424"));
        dark.setColor(QPalette::WindowText, QColor("#DCE4EE"));
        // The palette is set after the dialog exists and is restored right after the grab.
        QApplication::setPalette(dark);
        // The prompt follows the new look too, though it has a style sheet of its own.
        QTRY_COMPARE(forced->lbl_prompt->palette().color(QPalette::WindowText), QColor("#DCE4EE"));
        const QImage shot = forced->grab().toImage();
        QApplication::setPalette(light);
        QVERIFY(shot.save(QDir::temp().filePath("sorvane_update_dialog_forced_dark.png")));
        // The notes frame took the dark frame colour.
        const QRect frame = forced->notes_box->geometry();
        // A pixel 20 px above the bottom of the notes frame, at its horizontal centre, is expected
        // to be #2B2B2B.
        QCOMPARE(shot.pixelColor(frame.center().x(), frame.bottom() - 20), QColor("#2B2B2B"));
    }

private:
    QWidget* main_ = nullptr;
};

SORVANE_TEST_MAIN(TestUpdatesDialog)
#include "test_updates_dialog.moc"
