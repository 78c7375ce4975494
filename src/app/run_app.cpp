#include "app/startup.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <exception>

#include "app/sorvaneapp.h"
#include "common/filewriter.h"

void configure_application(QApplication& app)
{
    app.setApplicationName(QStringLiteral("Sorvane"));
    app.setStyle(QStringLiteral("Fusion"));
    // Naming the fallbacks for Devanagari and pictographs up front spares a slow system-wide
    // font search for every size and weight the window uses.
    QFont font;
    font.setFamilies({QStringLiteral("Roboto"), QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(13);
    app.setFont(font);
}

int run_app(int argc, char** argv)
{
    // The first argument is read before Qt takes its own options from the command line.
    const QString initial_url = argc > 1 ? start_url_from_argument(argv[1]) : QString();
    QApplication app(argc, argv);
    configure_application(app);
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
