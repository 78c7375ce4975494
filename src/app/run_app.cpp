#include "app/startup.h"

#include <QApplication>
#include <QLineEdit>
#include <exception>

#include "app/sorvaneapp.h"

int run_app(int argc, char** argv)
{
    // The first argument is read before Qt takes its own options from the command line.
    const QString initial_url = argc > 1 ? parse_start_url(QString::fromLocal8Bit(argv[1])) : QString();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Sorvane"));
    app.setStyle(QStringLiteral("Fusion"));
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(13);
    app.setFont(font);
    SorvaneApp window;
    window.show();
    if (!initial_url.isEmpty()) {
        window.url_entry->setText(initial_url);
    }
    app.exec();
    return 0;
}
