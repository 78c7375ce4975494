// Start-up benchmark: the time from process start (BENCH_T0, nanoseconds of the realtime clock,
// set by the script just before exec) to the main window's first paint, and the peak resident
// memory at that moment. With --minimal it shows one empty window of the same size instead, the
// baseline.
#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include "app/sorvaneapp.h"
#include "app/startup.h"

namespace {

qint64 now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(qint64 t0) : t0_(t0) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Report after this paint has finished.
            QTimer::singleShot(0, [this] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("first_paint_ms %.1f peak_rss_mb %.1f\n", (now_ns() - t0_) / 1e6, usage.ru_maxrss / 1024.0);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    qint64 t0_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    const qint64 t0 = qEnvironmentVariableIsSet("BENCH_T0") ? qgetenv("BENCH_T0").toLongLong() : now_ns();
    const bool minimal = argc > 1 && QByteArray(argv[1]) == "--minimal";
    QApplication app(argc, argv);
    FirstPaint probe(t0);
    if (minimal) {
        QWidget window;
        window.resize(960, 780);
        window.installEventFilter(&probe);
        window.show();
        return app.exec();
    }
    configure_application(app);
    SorvaneApp window;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
