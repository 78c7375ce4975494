// The window's own update check: scheduled after start, notice first, then the dialog.
#include "app/sorvaneapp.h"
#include "support/fakes.h"
#include "support/httpserver.h"
#include "support/testenv.h"
#include "updates/updatedialog.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

class TestUpdatesWindow : public QObject
{
    Q_OBJECT
private slots:
    void check_runs_after_start_notice_then_dialog()
    {
        QTemporaryDir appdata;
        // Pointing LOCALAPPDATA at a temporary directory keeps anything the app writes there out
        // of the real profile, and it is removed when the test ends.
        qputenv("LOCALAPPDATA", appdata.path().toUtf8());
        TestHttpServer server;
        HttpResponse answer;
        // The version is padded with spaces, yet the expected title reads "v1.2.0", so the app
        // must trim it; the notice's English block, not its top-level title and message, should be
        // shown once English is selected.
        answer.body = "{\"latest_version\": \" 1.2.0 \", \"update_url\": \"https://example.com/new\", \"notice\": "
                      "{\"id\": \"n1\", \"title\": \"Hi\", \"message\": \"Top\", \"English\": {\"title\": \"T\", "
                      "\"message\": \"M\"}}}";
        server.route("/api/config", answer);
        qputenv("SORVANE_SERVER_URL", server.url("").toUtf8());
        RecordingPrompter boxes;
        SorvaneApp app;
        app.on_language_change("English");
        // One second after start the scheduled check must not have run yet.
        QTest::qWait(1000);
        QVERIFY(server.requests_for("/api/config").isEmpty()); // not before two seconds
        // Polls for up to ten seconds until the dialog exists as a child of the app.
        QTRY_VERIFY_WITH_TIMEOUT(app.findChild<UpdateChangelogDialog*>(), 10000);
        const auto requests = server.requests_for("/api/config");
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests[0].headers.value("user-agent").isEmpty());
        // Exactly one notice box was recorded, with the English texts.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("T"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("M"));
        auto* dialog = app.findChild<UpdateChangelogDialog*>();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Sorvane - Update Available (v1.2.0)"));
        QCOMPARE(dialog->current_lang, QStringLiteral("English"));
        QCOMPARE(dialog->download_url, QStringLiteral("https://example.com/new"));
        // The dialog's language is its own.
        dialog->on_lang_switch("Hindi");
        // Switching the dialog to Hindi leaves the app's language unchanged.
        QCOMPARE(app.current_lang, QStringLiteral("English"));
        qunsetenv("SORVANE_SERVER_URL");
    }
};

SORVANE_TEST_MAIN(TestUpdatesWindow)
#include "test_updates_window.moc"
