/*
 * Drives the queue window through its public widgets and slots, then checks the queue, the table
 * rows, the message boxes and the saved history file. init() gives each test a fresh temporary
 * folder as LOCALAPPDATA, so the history starts empty unless a test seeds one with write_history
 * before building SorvaneApp, whose constructor restores it. A RecordingPrompter records each
 * box's kind, title and text, and its answers list supplies replies to questions; a
 * RecordingDesktop records opened and shown paths. Statuses held in download_queue stay English
 * while the status column shows translated text, so most tests compare both.
 */
#include "app/sorvaneapp.h"
#include "common/filewriter.h"
#include "queue/downloadtask.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QWheelEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

// The history location under whatever LOCALAPPDATA points at; init() points it at the current
// test's temporary folder.
QString history_path()
{
    return qEnvironmentVariable("LOCALAPPDATA") + "/Sorvane/queue_history.json";
}

// Raw bytes, so tests can compare them exactly against serialize_queue_history output.
QByteArray read_history()
{
    return read_file(history_path());
}

// Seeds the history before a SorvaneApp is built, so its constructor restores these tasks; QVERIFY
// records a failure if the write does not succeed.
void write_history(const std::vector<DownloadTask>& tasks)
{
    QVERIFY(write_file(history_path(), serialize_queue_history(tasks)));
}

// Whether the window's saves so far have left a history file; then removes it.
bool take_history()
{
    // Waiting for pending saves first makes the answer cover every save issued so far; removing
    // the file lets the next call tell whether a new save happened in between.
    wait_for_background_saves();
    return QFile::remove(history_path());
}

// Builds a task with fixed quality, subtitle, progress "42.0%" and save folder "/nowhere/saved",
// so tests vary only id, status and file path; the link ends in the id, e.g. id 5 gives ".../5".
DownloadTask task(qint64 id, const QString& status, const QString& filepath = {})
{
    return {id, QStringLiteral("https://example.com/%1").arg(id), "720p (HD)", "English Subtitle", status, "42.0%",
            "/nowhere/saved", filepath};
}

// Texts of column c for every top-level row, top to bottom: column 0 holds ids, 1 the link or file
// name, 3 the status text, 4 the progress, 5 the save folder or finished file path.
QStringList column(const SorvaneApp& app, int c)
{
    QStringList out;
    for (int i = 0; i < app.tree->topLevelItemCount(); ++i)
        out << app.tree->topLevelItem(i)->text(c);
    return out;
}

// The status strings held by the queue itself, which are independent of the translated row text.
QStringList statuses(const SorvaneApp& app)
{
    QStringList out;
    for (const auto& t : app.download_queue)
        out << t->status;
    return out;
}

// setCurrentItem also selects the row, and the selected-task commands act on that selection.
void select_row(SorvaneApp& app, int index)
{
    app.tree->setCurrentItem(app.tree->topLevelItem(index));
}

} // namespace

// Each private slot is one Qt Test case; init() runs before every one of them.
class TestQueueWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        // Replacing the previous QTemporaryDir deletes it and its history, so no test sees
        // another's saved queue.
        dir = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", dir->path().toUtf8());
        // Attempts in these tests never reach a real download.
        qputenv("SORVANE_YTDLP", QFile::encodeName(dir->filePath("no-yt-dlp")));
    }

    // The same link is added twice: the first add trims it and clears the entry, and the second is
    // not refused as a duplicate. Ids count up from 1, and the history saved afterwards equals the
    // serialized queue.
    void add_trims_and_numbers_tasks()
    {
        RecordingPrompter boxes;
        SorvaneApp app;
        app.on_language_change("Hindi");
        app.url_entry->setText("  https://a.example/1  ");
        app.btn_add_queue->click();
        QCOMPARE(app.url_entry->text(), QString());
        app.url_entry->setText("https://a.example/1");
        app.add_url_to_queue();
        QCOMPARE(app.download_queue.size(), size_t(2));
        QCOMPARE(app.download_queue[0]->url, QStringLiteral("https://a.example/1"));
        QCOMPARE(app.download_queue[1]->id, 2);
        QCOMPARE(column(app, 0), QStringList({"1", "2"}));
        QCOMPARE(column(app, 1), QStringList({"https://a.example/1", "https://a.example/1"}));
        QCOMPARE(column(app, 3), QStringList({"Queued", "Queued"})); // English whatever the language
        QCOMPARE(column(app, 4), QStringList({"0%", "0%"}));
        QCOMPARE(statuses(app), QStringList({"Queued", "Queued"}));
        // A valid add shows no box.
        QCOMPARE(boxes.boxes.size(), 0);
        QCOMPARE(read_history(), serialize_queue_history({*app.download_queue[0], *app.download_queue[1]}));
    }

    // Whitespace-only entries in two languages; only the message text follows the language, while
    // the title stays English.
    void empty_link_warns_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("mizo") << "Mizo" << "   " << "Khawngaihin Link chhu lut rawh.";
        QTest::newRow("english") << "English" << "\t \n" << "Please enter a valid URL.";
        QTest::newRow("separator characters count as white space") << "English" << QString::fromUtf8("\x1f \xe3\x80\x80\x1c")
                                                                   << "Please enter a valid URL.";
    }
    void empty_link_warns()
    {
        QFETCH(QString, lang);
        QFETCH(QString, entry);
        QFETCH(QString, text);
        RecordingPrompter boxes;
        SorvaneApp app;
        app.on_language_change(lang);
        app.url_entry->setText(entry);
        // The warning also comes from direct_download_now; the entry keeps exactly what was typed
        // and nothing is queued.
        app.direct_download_now();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].kind, QStringLiteral("warning"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Warning"));
        QCOMPARE(boxes.boxes[0].text, text);
        QCOMPARE(app.url_entry->text(), entry);
        QVERIFY(app.download_queue.empty());
    }

    void queue_limit_and_ids()
    {
        RecordingPrompter boxes;
        SorvaneApp app;
        app.on_language_change("English");
        // Fills the queue to its limit of 12.
        for (int i = 1; i <= 12; ++i) {
            app.url_entry->setText(QStringLiteral("https://a.example/%1").arg(i));
            app.add_url_to_queue();
        }
        QCOMPARE(app.download_queue.size(), size_t(12));
        app.url_entry->setText("https://a.example/13");
        // A thirteenth link is refused with the limit box naming 12, and the entry keeps the text
        // for another try.
        app.direct_download_now();
        QCOMPARE(app.download_queue.size(), size_t(12));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Limit Exceeded"));
        QCOMPARE(boxes.boxes[0].text, translate("English", "warn_limit", {{"limit", "12"}}));
        QCOMPARE(app.url_entry->text(), QStringLiteral("https://a.example/13"));
        // Removing the last task frees its id; removing the first does not lower the next one.
        select_row(app, 11);
        app.delete_selected_item();
        // The entry still holds the refused 13th link, which is added now as id 12: the next id is
        // one above the largest left, which is 11.
        app.add_url_to_queue();
        QCOMPARE(app.download_queue.back()->id, 12);
        select_row(app, 0);
        app.delete_selected_item();
        app.url_entry->setText("https://a.example/14");
        app.add_url_to_queue();
        // Removing id 1 leaves 12 as the largest id, so the new task gets 13, not a reused low id.
        QCOMPARE(app.download_queue.back()->id, 13);
        boxes.answers = {true};
        // The queued answer true confirms the clear prompt; once the queue is emptied, ids start
        // again at 1.
        app.clear_all_queue();
        app.url_entry->setText("https://a.example/15");
        app.add_url_to_queue();
        QCOMPARE(app.download_queue.back()->id, 1);
    }

    // Tasks restored mid-attempt ("Starting...", "Downloading 40%") come back Paused. The match is
    // exact, so lowercase "starting..." stays as it is; Completed is kept.
    void restore_from_history()
    {
        write_history({task(2, "Starting..."), task(5, "Downloading 40%", "/v/clip.mp4"), task(7, "starting..."),
                       task(9, "Completed", "C:\\Videos\\win.mp4")});
        SorvaneApp app;
        QCOMPARE(statuses(app), QStringList({"Paused", "Paused", "starting...", "Completed"}));
        QCOMPARE(column(app, 0), QStringList({"2", "5", "7", "9"}));
        // Rows with a file path show only its file name, whether the path uses forward or back
        // slashes.
        QCOMPARE(column(app, 1), QStringList({"https://example.com/2", "clip.mp4", "https://example.com/7", "win.mp4"}));
        QCOMPARE(column(app, 3), QStringList({"Paused", "Paused", "starting...", "Completed"}));
        QCOMPARE(column(app, 4), QStringList({"42.0%", "42.0%", "42.0%", "42.0%"}));
        // With no file path, the last column shows the save folder.
        QCOMPARE(column(app, 5).first(), QStringLiteral("/nowhere/saved"));
        app.url_entry->setText("https://new.example");
        app.add_url_to_queue();
        // New ids continue above the largest restored id: 9 + 1 = 10.
        QCOMPARE(app.download_queue.back()->id, 10);
    }

    // Whatever id a new task gets comes back at the next start; where no id is left above the
    // largest, the link is refused with the limit box rather than stored and lost later.
    void ids_near_the_top_come_back_data()
    {
        QTest::addColumn<qint64>("largest");
        QTest::addColumn<qint64>("next");
        // 2^53 − 1 and its successor: a double cannot hold every integer above 2^53, so these ids
        // show whether they survive saving and restoring exactly.
        QTest::newRow("beyond 2^53") << qint64(9007199254740991) << qint64(9007199254740992);
        QTest::newRow("just below the top") << qint64(9223372036854775806) << qint64(9223372036854775807);
        // No id exists above the qint64 maximum; a next of 0 marks the case where the link must be
        // refused.
        QTest::newRow("at the top: refused") << qint64(9223372036854775807) << qint64(0);
    }
    void ids_near_the_top_come_back()
    {
        QFETCH(qint64, largest);
        QFETCH(qint64, next);
        RecordingPrompter boxes;
        write_history({task(3, "Completed"), task(largest, "Queued")});
        {
            // The inner scope destroys this window before a second one reads the history back.
            SorvaneApp app;
            app.on_language_change("English");
            const QByteArray before = read_history();
            app.url_entry->setText("https://new.example/v");
            app.add_url_to_queue();
            if (next == 0) {
                QCOMPARE(app.download_queue.size(), size_t(2));
                QCOMPARE(boxes.boxes.size(), 1);
                QCOMPARE(boxes.boxes[0].title, QStringLiteral("Limit Exceeded"));
                // The box gives the current queue size, 2, as the limit, and the history is not
                // rewritten.
                QCOMPARE(boxes.boxes[0].text, translate("English", "warn_limit", {{"limit", "2"}}));
                QCOMPARE(app.url_entry->text(), QStringLiteral("https://new.example/v"));
                QCOMPARE(read_history(), before);
            } else {
                QCOMPARE(app.download_queue.back()->id, next);
                QCOMPARE(boxes.boxes.size(), 0);
            }
        }
        SorvaneApp again;
        // After a refusal the restored 2 rows remain with the largest id last; otherwise the new
        // id is third and last.
        QCOMPARE(column(again, 0).size(), next == 0 ? 2 : 3);
        QCOMPARE(column(again, 0).last(), QString::number(next == 0 ? largest : next));
    }

    // Queued, Error, Paused and Interrupted tasks start. Stopped, Completed and an unknown status
    // are left alone.
    void start_all_starts_only_waiting_tasks()
    {
        write_history({task(1, "Queued"), task(2, "Stopped"), task(3, "Completed"), task(4, "Error"), task(5, "Paused"),
                       task(6, "Interrupted"), task(7, "Weird")});
        SorvaneApp app;
        app.btn_start_all->click();
        QCOMPARE(statuses(app), QStringList({"Starting...", "Stopped", "Completed", "Starting...", "Starting...",
                                             "Starting...", "Weird"}));
        // The missing yt-dlp fails each started attempt; the rest stay as they were.
        QTRY_COMPARE(statuses(app), QStringList({"Error", "Stopped", "Completed", "Error", "Error", "Error", "Weird"}));
        // No language was set, so rows show the Mizo texts while the stored statuses stay English.
        QCOMPARE(column(app, 3).at(0), translate("Mizo", "status_error"));
        QCOMPARE(column(app, 4).at(0), translate("Mizo", "failed"));
        QCOMPARE(app.lbl_size_info->text(), translate("Mizo", "error_occ"));
        // The failed states also reach the saved history, matched as the serializer's status text.
        QTRY_VERIFY(read_history().contains("\"status\": \"Error\""));
    }

    void table_commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("flag");
        // Every known status is paired with each command. Pause and stop always apply, save and
        // set the stop signal. Resume restarts every status but Completed and Starting..., clears
        // the signal and saves nothing.
        const QStringList all = {"Queued", "Paused", "Stopped", "Completed", "Error", "Interrupted", "Starting..."};
        for (const QString& s : all) {
            QTest::addRow("pause %s", qPrintable(s)) << "pause" << s << "Paused" << true << true;
            QTest::addRow("stop %s", qPrintable(s)) << "stop" << s << "Stopped" << true << true;
            const bool restarts = s != "Completed" && s != "Starting...";
            QTest::addRow("resume %s", qPrintable(s)) << "resume" << s << (restarts ? "Starting..." : s) << false << false;
        }
    }
    void table_commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, saved);
        QFETCH(bool, flag);
        write_history({task(1, "Queued"), task(3, "Queued")});
        SorvaneApp app;
        app.on_language_change("English");
        // Sets the second task's status and row text directly, bypassing any command.
        app.download_queue[1]->status = before;
        app.tree->topLevelItem(1)->setText(3, before);
        // Discards what construction may have saved, so the later check sees only the command's
        // own save.
        take_history();
        // Preset to the opposite of the expected value so the check proves the command wrote it;
        // stop_signals is keyed by task id, and row 1 holds id 3.
        app.stop_signals[3] = !flag;
        select_row(app, 1);
        if (command == "pause")
            app.pause_selected_task();
        else if (command == "stop")
            app.stop_selected_task();
        else
            app.resume_selected_task();
        QCOMPARE(app.download_queue[1]->status, after);
        QCOMPARE(app.stop_signals.value(3), flag);
        QCOMPARE(take_history(), saved);
        if (command != "resume") {
            QCOMPARE(column(app, 3).at(1), translate("English", command == "pause" ? "status_paused" : "status_stopped"));
            QCOMPARE(column(app, 4).at(1), QStringLiteral("42.0%"));
        } else {
            // A restarted task's row shows its new attempt's first state; others stay as they were.
            QCOMPARE(column(app, 3).at(1), after == before ? before : translate("English", "status_analyzing"));
        }
        // The unselected task is untouched.
        QCOMPARE(app.download_queue[0]->status, QStringLiteral("Queued"));
    }

    // With no selection every command does nothing: no status change, no stop signal and no save.
    void commands_without_selection_do_nothing()
    {
        write_history({task(1, "Queued")});
        SorvaneApp app;
        take_history();
        app.tree->clearSelection();
        app.pause_selected_task();
        app.stop_selected_task();
        app.resume_selected_task();
        app.delete_selected_item();
        QCOMPARE(statuses(app), QStringList({"Queued"}));
        QVERIFY(app.stop_signals.isEmpty());
        QVERIFY(!take_history());
    }

    // Pausing even a Completed task lets Start All restart it, while a Stopped task is skipped
    // until it is resumed on its own.
    void pause_then_start_all_restarts_stop_skips()
    {
        write_history({task(1, "Completed"), task(2, "Queued")});
        SorvaneApp app;
        select_row(app, 0);
        app.pause_selected_task();
        select_row(app, 1);
        app.stop_selected_task();
        app.start_parallel_downloads();
        QCOMPARE(statuses(app), QStringList({"Starting...", "Stopped"}));
        select_row(app, 1);
        app.resume_selected_task();
        QCOMPARE(statuses(app), QStringList({"Starting...", "Starting..."}));
    }

    // Delete removes the selected task only while the tree has focus; the removal sets the stop
    // signal for id 1 and saves the remaining queue.
    void remove_and_delete_key()
    {
        write_history({task(1, "Queued"), task(2, "Queued")});
        SorvaneApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        select_row(app, 0);
        // Delete typed in the link entry edits the text, never the queue.
        app.url_entry->setText("abc");
        app.url_entry->setFocus();
        app.url_entry->setCursorPosition(0);
        QTest::keyClick(app.url_entry, Qt::Key_Delete);
        QCOMPARE(app.url_entry->text(), QStringLiteral("bc"));
        QCOMPARE(app.download_queue.size(), size_t(2));
        app.tree->setFocus();
        QTest::keyClick(app.tree, Qt::Key_Delete);
        QCOMPARE(column(app, 0), QStringList({"2"}));
        QCOMPARE(app.download_queue.size(), size_t(1));
        QVERIFY(app.stop_signals.value(1));
        QCOMPARE(read_history(), serialize_queue_history({task(2, "Queued")}));
    }

    void right_click_selects_row_and_ignores_empty_space()
    {
        write_history({task(1, "Queued"), task(2, "Queued")});
        SorvaneApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        select_row(app, 0);
        // A point near the bottom of the viewport, below both rows, hits no item.
        const QPoint empty(20, app.tree->viewport()->height() - 5);
        app.show_context_menu(empty);
        QVERIFY(!app.context_menu->isVisible());
        QCOMPARE(app.tree->currentItem(), app.tree->topLevelItem(0));
        const QPoint second = app.tree->visualItemRect(app.tree->topLevelItem(1)).center();
        app.show_context_menu(second);
        QVERIFY(app.context_menu->isVisible());
        QCOMPARE(app.tree->selectedItems(), QList<QTreeWidgetItem*>({app.tree->topLevelItem(1)}));
        app.context_menu->close();
        // The menu entries are bound by position.
        app.context_menu->actions().at(7)->trigger();
        // Action 7 removed the selected task 2.
        QCOMPARE(column(app, 0), QStringList({"1"}));
    }

    // Clicks on empty space keep the selection, a Ctrl-click does not deselect, and a Shift-click
    // replaces the selection rather than extending it. A right click opens the menu only over a
    // row, which it selects.
    void mouse_never_clears_or_doubles_the_selection()
    {
        write_history({task(1, "Queued"), task(2, "Queued")});
        SorvaneApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QWidget* viewport = app.tree->viewport();
        const QPoint first = app.tree->visualItemRect(app.tree->topLevelItem(0)).center();
        const QPoint second = app.tree->visualItemRect(app.tree->topLevelItem(1)).center();
        const QPoint empty(20, viewport->height() - 5);
        auto selected = [&] {
            QStringList ids;
            for (auto* item : app.tree->selectedItems())
                ids << item->text(0);
            return ids;
        };
        QTest::mouseClick(viewport, Qt::LeftButton, {}, first);
        QCOMPARE(selected(), QStringList({"1"}));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, empty);
        QCOMPARE(selected(), QStringList({"1"}));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, first);
        QCOMPARE(selected(), QStringList({"1"}));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, second);
        QCOMPARE(selected(), QStringList({"2"}));
        QTest::mouseClick(viewport, Qt::RightButton, {}, empty);
        QVERIFY(!app.context_menu->isVisible());
        QCOMPARE(selected(), QStringList({"2"}));
        QTest::mouseClick(viewport, Qt::RightButton, {}, first);
        QVERIFY(app.context_menu->isVisible());
        app.context_menu->close();
        QCOMPARE(selected(), QStringList({"1"}));
        // The keyboard's menu key opens nothing.
        QContextMenuEvent key_menu(QContextMenuEvent::Keyboard, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &key_menu);
        QVERIFY(!app.context_menu->isVisible());
    }

    // The quality and language menus start at "Best Quality (Video + Audio)" and Mizo, and the
    // language menu is not focused when the window opens.
    void option_menus_ignore_wheel_and_keys()
    {
        SorvaneApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(!app.lang_menu->hasFocus());
        // One wheel notch downwards (angle delta −120), sent to both menus.
        QWheelEvent wheel(QPointF(5, 5), app.quality_menu->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(app.quality_menu, &wheel);
        QApplication::sendEvent(app.lang_menu, &wheel);
        QCOMPARE(app.quality_menu->currentText(), QStringLiteral("Best Quality (Video + Audio)"));
        QCOMPARE(app.current_lang, QStringLiteral("Mizo"));
        // A Down key sent to the window must not reach the language menu.
        QTest::keyClick(&app, Qt::Key_Down);
        QCOMPARE(app.current_lang, QStringLiteral("Mizo"));
    }

    // Clearing asks only when there is something to clear. A No keeps the queue. A Yes given
    // through menu action 8 empties queue, rows and history, resets the size label and sets the
    // stop signal for task 1.
    void clear_all_asks_first()
    {
        RecordingPrompter boxes;
        SorvaneApp app;
        app.btn_clear_all->click();
        QCOMPARE(boxes.boxes.size(), 0); // an empty queue asks nothing
        app.url_entry->setText("https://a.example");
        app.add_url_to_queue();
        // A non-idle text, so the reset to idle_ready can be seen.
        app.lbl_size_info->setText("busy");
        boxes.answers = {false};
        app.clear_all_queue();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Clear All"));
        QCOMPARE(boxes.boxes[0].text, translate("Mizo", "ask_clear_all"));
        QCOMPARE(app.download_queue.size(), size_t(1));
        boxes.answers = {true};
        app.context_menu->actions().at(8)->trigger();
        QVERIFY(app.download_queue.empty());
        QCOMPARE(app.tree->topLevelItemCount(), 0);
        QCOMPARE(app.lbl_size_info->text(), translate("Mizo", "idle_ready"));
        QVERIFY(app.stop_signals.value(1));
        // The empty queue is saved as "[]".
        QCOMPARE(read_history(), QByteArray("[]"));
    }

    // Clear Completed reads each row's status text in the current language, not the stored status.
    void clear_completed_reads_row_text_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("mizo") << "Mizo";
        QTest::newRow("english") << "English";
        QTest::newRow("hindi") << "Hindi";
    }
    void clear_completed_reads_row_text()
    {
        QFETCH(QString, lang);
        write_history({task(1, "Completed"), task(2, "Error"), task(3, "Paused"), task(4, "Queued"), task(5, "Queued"),
                       task(6, "Queued"), task(7, "Queued")});
        SorvaneApp app;
        app.on_language_change(lang);
        // Rows 5 and 6 keep the stored status Queued but show completed and error text, and are
        // removed for it.
        app.tree->topLevelItem(4)->setText(3, translate(lang, "status_completed"));
        app.tree->topLevelItem(5)->setText(3, translate(lang, "status_error"));
        // A completed text in another language stays.
        const QString other = lang == "Hindi" ? "English" : "Hindi";
        // Row 7 shows text from the other language: the Hindi completed text, or English "Paused"
        // when the language is Hindi.
        app.tree->topLevelItem(6)->setText(3, other == "English" ? QString("Paused") : translate("Hindi", "status_completed"));
        take_history();
        app.btn_clear_comp->click();
        // Ids 1, 2, 5 and 6 go; 3 (Paused), 4 and 7 stay.
        QCOMPARE(column(app, 0), QStringList({"3", "4", "7"}));
        QVERIFY(take_history());
        app.clear_completed();
        QVERIFY(take_history()); // saved even when nothing matched
    }

    // Four tasks: a finished file that exists, a queued task without a file, a completed task
    // whose file is gone, and one whose file and save folder are both missing. By the expected
    // lists, the first opens and shows its file, the middle two open their save folder for both
    // commands, and the last gives the not-found error twice.
    void file_commands_choose_paths()
    {
        RecordingPrompter boxes;
        RecordingDesktop shell;
        QTemporaryDir media;
        const QString file = media.filePath("clip.mp4");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DownloadTask done = task(1, "Completed", file);
        done.save_path = media.path();
        DownloadTask unfinished = task(2, "Queued");
        unfinished.save_path = media.path();
        DownloadTask deleted = task(3, "Completed", media.filePath("gone.mp4"));
        deleted.save_path = media.path();
        // Its save folder stays "/nowhere/saved" from task(), which does not exist either.
        DownloadTask nothing = task(4, "Completed", "/no/such/file.mp4");
        write_history({done, unfinished, deleted, nothing});
        SorvaneApp app;
        app.on_language_change("English");
        for (int i = 0; i < 4; ++i) {
            select_row(app, i);
            app.open_selected_file();
            app.open_file_location();
        }
        QCOMPARE(shell.opened, QStringList({file, media.path(), media.path(), media.path(), media.path()}));
        QCOMPARE(shell.shown, QStringList({file}));
        QCOMPARE(boxes.boxes.size(), 2);
        for (const auto& box : boxes.boxes) {
            QCOMPARE(box.kind, QStringLiteral("error"));
            QCOMPARE(box.title, QStringLiteral("Error"));
            QCOMPARE(box.text, QStringLiteral("File or destination folder not found!"));
        }
    }

    void properties_text_is_exact()
    {
        RecordingPrompter boxes;
        DownloadTask t = task(1, "Starting...");
        write_history({t, task(2, "Completed", "/v/a.mp4")});
        SorvaneApp app;
        app.on_language_change("Hindi");
        select_row(app, 0);
        // Action 10 opens the properties of the selected row, as show_properties does.
        app.context_menu->actions().at(10)->trigger();
        select_row(app, 1);
        app.show_properties();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("Properties"));
        // Labels stay English under Hindi. The "Starting..." task was restored as Paused, and a
        // task without a file shows N/A.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("URL: https://example.com/1\nQuality: 720p (HD)\nSubtitle: English "
                                                     "Subtitle\nStatus: Paused\nSave Folder: /nowhere/saved\nFile: N/A"));
        QVERIFY(boxes.boxes[1].text.endsWith("\nStatus: Completed\nSave Folder: /nowhere/saved\nFile: /v/a.mp4"));
    }

    void dashboard_rows_and_removed_rows()
    {
        write_history({task(1, "Queued")});
        SorvaneApp app;
        app.on_language_change("English");
        app._update_download_dashboard("1", "Downloading • 1.0 MB/s", "50.0%", "1.0 MB/s", "00:10", "1.0 MB / 2.0 MB", 0.5);
        QCOMPARE(column(app, 3), QStringList({"Downloading • 1.0 MB/s"}));
        QCOMPARE(app.lbl_eta->text(), QString::fromUtf8("ETA: 00:10 \xE2\x80\xA2 50.0%"));
        QCOMPARE(app.lbl_size_info->text(), QStringLiteral("1.0 MB / 2.0 MB"));
        QCOMPARE(bar_value(app.master_progress), 0.5);
        // Expected segment values for a fraction of 0.5, compared within 0.0002.
        const double expected[] = {0.5274, 0.5251, 0.4997, 0.4746, 0.4728, 0.4960, 0.5229, 0.5287};
        for (int i = 0; i < 8; ++i)
            QVERIFY(qAbs(bar_value(app.segment_bars[i]) - expected[i]) < 0.0002);
        // A row that is gone is skipped; the dashboard still follows.
        app._update_download_dashboard("99", "x", "150.0%", "2.0 MB/s", "--:--", "3.0 MB", 1.5);
        QCOMPARE(column(app, 3), QStringList({"Downloading • 1.0 MB/s"}));
        QCOMPARE(bar_value(app.master_progress), 1.0);
        for (auto* bar : app.segment_bars)
            QCOMPARE(bar_value(bar), 1.0);
        // An empty progress leaves column 4 as it was, and the link column is unchanged.
        app._update_row_status("1", "Paused", "", "");
        QCOMPARE(column(app, 4), QStringList({"50.0%"}));
        QCOMPARE(column(app, 1), QStringList({"https://example.com/1"}));
        // Finishing renames the row after the file, spaces kept, and stores the full path in
        // column 5.
        app._download_finished("1", "/media/out/clip one.mp4");
        QCOMPARE(column(app, 1), QStringList({"clip one.mp4"}));
        QCOMPARE(column(app, 5), QStringList({"/media/out/clip one.mp4"}));
        QCOMPARE(app.lbl_eta->text(), QString::fromUtf8("ETA: 00:00 \xE2\x80\xA2 100%"));
        // A failure replaces the ETA text but leaves the master bar where it was.
        app._download_failed("1");
        QCOMPARE(app.lbl_eta->text(), QStringLiteral("Failed"));
        QCOMPARE(bar_value(app.master_progress), 1.0);
    }
};

SORVANE_TEST_MAIN(TestQueueWindow)
#include "test_queue_window.moc"
