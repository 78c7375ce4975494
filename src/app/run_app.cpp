#include "app/startup.h"

#include <QApplication>
#include <QWidget>

int run_app(int argc, char** argv)
{
    // The first argument is read before Qt takes its own options from the command line.
    const QString initial_url = argc > 1 ? parse_start_url(QString::fromLocal8Bit(argv[1])) : QString();
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Sorvane - v1.0.0"));
    window.show();
    app.exec();
    return 0;
}
