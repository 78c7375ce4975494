// Start-up as a whole: what the command line may and may not change, the exit code and the console.
#include "app/sorvaneapp.h"
#include "app/startup.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

// What the window looked like once the event loop ran; filled in from inside run_app.
struct Seen
{
    bool ran = false;
    QString title, native_title, platform;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QStringList urls, statuses;
};
Seen seen;

// Runs when run_app's application is built: looks at the window once it is shown, then closes it.
void inspect_window_once_running()
{
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* app = dynamic_cast<SorvaneApp*>(widget);
            if (!app)
                continue;
            seen.ran = true;
            seen.title = app->windowTitle();
            seen.native_title = app->windowHandle() ? app->windowHandle()->title() : QString();
            seen.platform = QGuiApplication::platformName();
            seen.direction = QGuiApplication::layoutDirection();
            for (const auto& task : app->download_queue) {
                seen.urls << task->url;
                seen.statuses << task->status;
            }
            app->close();
        }
    });
}
Q_COREAPP_STARTUP_FUNCTION(inspect_window_once_running)

} // namespace

class TestStartupRun : public QObject
{
    Q_OBJECT
private slots:
    void only_the_first_argument_is_read()
    {
        // Qt's own options after the link change nothing: no other platform, title or direction.
        // The link is longer than a line edit keeps by default.
        const QByteArray link = "https://long.example/v?q=" + QByteArray(40000 - 25, 'x');
        QByteArrayList args = {"sorvane", link, "-qwindowtitle", "X", "-reverse", "-platform", "nonexistent"};
        std::vector<char*> argv;
        for (QByteArray& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        QCOMPARE(run_app(static_cast<int>(args.size()), argv.data()), 0);
        qInstallMessageHandler(nullptr);

        QVERIFY(seen.ran);
        QCOMPARE(seen.platform, QStringLiteral("offscreen"));
        QCOMPARE(seen.title, QStringLiteral("Sorvane - v1.0.0"));
        QCOMPARE(seen.native_title, QStringLiteral("Sorvane - v1.0.0"));
        QCOMPARE(seen.direction, Qt::LeftToRight);
        QCOMPARE(seen.urls.size(), 1);
        QCOMPARE(seen.urls[0].size(), 40000);
        QCOMPARE(seen.urls[0], QString::fromLatin1(link));
        QCOMPARE(seen.statuses, QStringList{"Queued"});
    }

    // The program itself, as a user starts it: exit code and what reaches the console.
    void exit_code_and_console_data()
    {
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("exit_code");
        // No display: Qt's fatal error ends the program with 1, not with an abort.
        QTest::newRow("no display") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY="} << 1;
        QTest::newRow("no such platform") << QStringList{"QT_QPA_PLATFORM=nonexistent"} << 1;
        // A normal run, where Qt has a warning of its own to give (no runtime folder).
        QTest::newRow("normal run") << QStringList{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="} << -1;
    }
    void exit_code_and_console()
    {
        QFETCH(QStringList, env);
        QFETCH(int, exit_code);
        QTemporaryDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_LOGGING_RULES");
        environment.insert("LOCALAPPDATA", data.path());
        for (const QString& pair : env) {
            const QString name = pair.section('=', 0, 0), value = pair.section('=', 1);
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(SORVANE_BINARY, {"https://console.example/v"});
        QVERIFY(program.waitForStarted());
        if (exit_code >= 0) {
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), exit_code);
        } else {
            // Running: the start link reaches the history; then the session asks the program to
            // end, which it does as when its window closes.
            const QString history = data.filePath("Sorvane/queue_history.json");
            for (int i = 0; i < 300 && !QFile::exists(history); ++i)
                QThread::msleep(100);
            QVERIFY(QFile::exists(history));
            program.terminate();
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
        }
        QCOMPARE(program.readAllStandardError(), QByteArray());
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }
};

int main(int argc, char** argv)
{
    // run_app builds the one application of this process itself.
    TestEnvironment sorvane_env;
    TestStartupRun tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "test_startup_run.moc"
