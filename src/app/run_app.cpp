#include "app/startup.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <cstdlib>
#include <exception>

#include "app/sorvaneapp.h"
#include "app/theme.h"
#include "common/filewriter.h"
#include "platform/termination.h"

namespace {

// The program writes nothing to the console, Qt's own warnings included. A fatal message (no
// display, for one) ends the program like any failure of start-up: exit code 1, not an abort.
void quiet_message_handler(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        std::_Exit(1);
}

} // namespace

void configure_application(QApplication& app)
{
    app.setApplicationName(QStringLiteral("Sorvane"));
    app.setStyle(QStringLiteral("Fusion"));
    // Naming the fallbacks for Devanagari, symbols and pictographs up front spares a slow
    // system-wide font search for every size and weight the window uses.
    QFont font;
    font.setFamilies(text_font_families());
    font.setPixelSize(13);
    app.setFont(font);
}

int run_app(int argc, char** argv)
{
    qInstallMessageHandler(quiet_message_handler);
    const QString initial_url = argc > 1 ? start_url_from_argument(argv[1]) : QString();
    // Qt would take its own options (-platform, -reverse, ...) from anywhere on the command line,
    // where only the first argument is ours and the rest is ignored: Qt gets the program's name
    // alone. The storage outlives the application, as Qt requires.
    char fallback_name[] = "sorvane";
    int qt_argc = 1;
    char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
    QApplication app(qt_argc, qt_argv);
    configure_application(app);
    quit_on_termination_signals(app);
    SorvaneApp window;
    if (!initial_url.isEmpty()) {
        window.url_entry->setText(initial_url);
        window.add_url_to_queue();
    }
    window.show();
    app.exec();
    // Saves handed over just before the window closed still reach the disk.
    wait_for_background_saves();
    return 0;
}
