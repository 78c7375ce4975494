// Stand-in for the program in self-update tests: runs the self-update against the address given
// as its first argument and exits 0 once it has handed over; on failure it prints the reason on
// standard output and exits 1.
#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include "updates/selfupdater.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString url = app.arguments().value(1);

    SelfUpdater updater([] { return QStringLiteral("SelfUpdateHost/1.0 (test)"); });
    QObject::connect(&updater, &SelfUpdater::failed, [](const QString& reason) {
        QTextStream(stdout) << "failed: " << reason << Qt::endl;
        QCoreApplication::exit(1);
    });
    QObject::connect(&updater, &SelfUpdater::handed_over, [] { QCoreApplication::exit(0); });
    QTimer::singleShot(0, &updater, [&] { updater.start(url); });
    return app.exec();
}
