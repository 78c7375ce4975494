// Responsiveness benchmark: 12 tasks downloading at once from a local server at full loopback
// speed, with the window offscreen. Reports the longest lateness of a 5 ms timer on the UI
// thread (goal: at most 50 ms) and the UI thread's CPU time per progress report.
// Usage: bench_responsiveness [MB per file, default 64] [runs, default 3]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "app/sorvaneapp.h"
#include "queue/downloadattempt.h"
#include "support/httpserver.h"
#include "support/media.h"

namespace {

// CPU time of the calling (UI) thread: the local server runs in this process on a thread of its
// own and must not count as Sorvane's.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double max_lateness_ms = 0;
    double cpu_us_per_report = 0;
    long reports = 0;
    double wall_s = 0;
};

Run run_once(const QString& file, qint64 size)
{
    QTemporaryDir appdata, save;
    qputenv("LOCALAPPDATA", appdata.path().toUtf8());
    TestHttpServer server;
    for (int i = 0; i < 12; ++i)
        serve_mp4(server, QStringLiteral("/f%1.mp4").arg(i), file);
    SorvaneApp app;
    app.save_entry->setText(save.path());
    for (int i = 0; i < 12; ++i) {
        app.url_entry->setText(server.url(QStringLiteral("/f%1.mp4").arg(i)));
        app.add_url_to_queue();
    }
    Run run;
    QElapsedTimer tick, wall;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double late = tick.nsecsElapsed() / 1e6 - 5.0;
        if (late > 50 && qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("  late %.0f ms at %.2f s\n", late, wall.elapsed() / 1000.0);
        run.max_lateness_ms = std::max(run.max_lateness_ms, late);
        tick.restart();
    });
    wall.start();
    const double cpu0 = cpu_seconds();
    app.start_parallel_downloads();
    // Every progress record each attempt reports reaches the window once.
    for (auto* attempt : app.findChildren<DownloadAttempt*>())
        QObject::connect(attempt, &DownloadAttempt::progress, [&run] { ++run.reports; });
    tick.start();
    if (!qEnvironmentVariableIsSet("BENCH_NO_TIMER"))
        timer.start(5);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        bool done = true;
        for (const auto& task : app.download_queue)
            done = done && (task->status == QLatin1String("Completed") || task->status == QLatin1String("Error"));
        if (done)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    run.wall_s = wall.elapsed() / 1000.0;
    run.cpu_us_per_report = run.reports ? (cpu_seconds() - cpu0) * 1e6 / run.reports : 0;
    Q_UNUSED(size);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SORVANE_SERVER_URL", "http://127.0.0.1:9");
    QApplication qapp(argc, argv);
    const qint64 mb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 64;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    QTemporaryDir data;
    const QString file = data.filePath("big.mp4");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, 'x');
        for (qint64 i = 0; i < mb; ++i)
            f.write(chunk);
    }
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        results.push_back(run_once(file, mb << 20));
        const Run& r = results.back();
        std::printf("run %d: max timer lateness %.1f ms, %ld progress reports, %.1f us CPU per report, %.1f s wall\n", i + 1,
                    r.max_lateness_ms, r.reports, r.cpu_us_per_report, r.wall_s);
        std::fflush(stdout);
    }
    std::sort(results.begin(), results.end(), [](const Run& a, const Run& b) { return a.max_lateness_ms < b.max_lateness_ms; });
    std::printf("median max lateness %.1f ms (min %.1f, max %.1f)\n", results[results.size() / 2].max_lateness_ms,
                results.front().max_lateness_ms, results.back().max_lateness_ms);
    return 0;
}
