// Download overhead: one 200 MB file from a local server through the window (Download Now to
// "Completed", offscreen) beside the same two yt-dlp passes run back to back by a shell script.
// Usage: bench_download_overhead [runs] [megabytes]

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "app/sorvaneapp.h"
#include "queue/downloadattempt.h"
#include "support/httpserver.h"

namespace {

// Wraps the argument in single quotes so the shell takes it literally; each quote inside becomes
// '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
QString shell_quote(const QString& arg)
{
    QString quoted = arg;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Quotes the program and every argument separately and joins them with spaces, giving one line the
// baseline script can run as it stands.
QString command_line(const QString& program, const QStringList& args)
{
    QStringList parts{shell_quote(program)};
    for (const QString& a : args)
        parts << shell_quote(a);
    return parts.join(QLatin1Char(' '));
}

// Wall time of one sh run of the script, shell start-up included; its output goes to the null
// device, and a non-zero exit is only reported, so that time is still returned and counted.
double run_script(const QString& script_path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess sh;
    sh.setStandardOutputFile(QProcess::nullDevice());
    sh.setStandardErrorFile(QProcess::nullDevice());
    sh.start(QStringLiteral("sh"), {script_path});
    // -1 waits with no limit; the default 30 s could end the wait before a large pass finishes.
    sh.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (sh.exitCode() != 0)
        std::fprintf(stderr, "baseline script failed (exit %d)\n", sh.exitCode());
    return seconds;
}

// The link through the window, offscreen: from Download Now until the task is "Completed".
double run_window(const DownloadRequest& request, bool* ok)
{
    // A fresh folder for each run makes the window keep its settings there rather than in the
    // user's folder, and the folder is deleted when the function returns.
    QTemporaryDir appdata;
    qputenv("LOCALAPPDATA", appdata.path().toUtf8());
    SorvaneApp window;
    window.save_entry->setText(request.save_path);
    window.url_entry->setText(request.url);
    QEventLoop loop;
    double seconds = 0;
    QElapsedTimer timer;
    // Every row change is a chance to see the end; no polling delay is added.
    QObject::connect(window.tree->model(), &QAbstractItemModel::dataChanged, [&] {
        // Only the front task of the queue is checked; an Error status ends the wait with *ok left
        // false and 0 seconds returned.
        const QString status = window.download_queue.front()->status;
        if (status == QLatin1String("Completed")) {
            seconds = timer.nsecsElapsed() / 1e9;
            *ok = true;
            loop.quit();
        } else if (status == QLatin1String("Error")) {
            loop.quit();
        }
    });
    // The clock starts after the window is built, so construction and settings loading are not
    // part of the measured time.
    timer.start();
    window.direct_download_now();
    loop.exec();
    return seconds;
}

struct Summary
{
    double median, low, high;
};

// Sorts its own copy; for an even count the median is the mean of the middle two, e.g. 3.1, 2.9,
// 3.4, 3.0 sort to 2.9, 3.0, 3.1, 3.4 and give 3.05, with low 2.9 and high 3.4.
Summary summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace

int main(int argc, char** argv)
{
    // Runs without a display and points the program's server address at the loopback host.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SORVANE_SERVER_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    // A zero or non-numeric argument gives 0 from atoi and is raised to 1 by max; with no
    // arguments the defaults are 5 runs of 200 MB.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const qint64 megabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 200;

    QTemporaryDir work;
    const QString media = work.filePath(QStringLiteral("big.mp4"));
    {
        QFile file(media);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // One uninitialized 1 MiB block is refilled with random words for every megabyte, so each
        // megabyte differs; 1048576 / 4 = 262144 words per fill.
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        auto* words = reinterpret_cast<quint32*>(block.data());
        for (qint64 i = 0; i < megabytes; ++i) {
            QRandomGenerator::global()->fillRange(words, block.size() / 4);
            file.write(block);
        }
    }

    // Serves the generated file at /big.mp4 on the local test server with a video content type.
    TestHttpServer server;
    HttpResponse response;
    response.file_path = media;
    response.headers = {{"Content-Type", "video/mp4"}};
    server.route(QStringLiteral("/big.mp4"), response);

    DownloadRequest request{server.url(QStringLiteral("/big.mp4")),
                            QStringLiteral("Best Quality (Video + Audio)"),
                            QStringLiteral("English Subtitle"),
                            work.filePath(QStringLiteral("out")),
                            QString(),
                            ytdlp_program(),
                            default_segmented_player_settings()};
    // The output folder must exist before either side writes into it; result is where both sides
    // are expected to leave the file.
    QDir().mkpath(request.save_path);
    const QString result = request.save_path + QStringLiteral("/big.mp4");

    // The baseline makes the same two passes with the same arguments; the link's size is
    // unknown to yt-dlp here, so the download takes 6 connections as in Sorvane.
    const QString script_path = work.filePath(QStringLiteral("baseline.sh"));
    {
        QFile script(script_path);
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        // set -e stops the script at the first failing pass, so a failed analysis makes sh exit
        // non-zero rather than going on to time the download alone.
        script.write("set -e\n");
        script.write(command_line(request.ytdlp_program, analysis_arguments(request.url)).toUtf8() + " >/dev/null\n");
        script.write(command_line(request.ytdlp_program, download_arguments(request, 6)).toUtf8() + " >/dev/null\n");
    }

    std::vector<double> baseline, sorvane;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so that neither side always runs on a warmer cache.
        for (int side = 0; side < 2; ++side) {
            // Deleting the previous pass's file makes each side download from scratch and keeps a
            // stale file from passing the size check.
            QFile::remove(result);
            // The baseline goes first on even runs and second on odd ones: for i = 0, side 0 gives
            // true == true, the script; for i = 1, side 0 gives false == true, the window.
            if ((side == 0) == (i % 2 == 0)) {
                baseline.push_back(run_script(script_path));
            } else {
                bool ok = false;
                const double s = run_window(request, &ok);
                if (!ok) {
                    std::fprintf(stderr, "the download through the window failed\n");
                    return 1;
                }
                sorvane.push_back(s);
            }
            // Both sides must produce exactly the served size, 200 × 1024 × 1024 = 209715200 bytes
            // by default, or the benchmark stops with exit code 1.
            if (QFileInfo(result).size() != megabytes * 1024 * 1024) {
                std::fprintf(stderr, "downloaded file has the wrong size\n");
                return 1;
            }
        }
    }

    const Summary b = summarize(baseline), s = summarize(sorvane);
    std::printf("download overhead, %lld MB local file, %d runs each\n", megabytes, runs);
    std::printf("  baseline (script, two yt-dlp passes): median %.3f s  (min %.3f, max %.3f)\n", b.median, b.low, b.high);
    std::printf("  Sorvane (Download Now to Completed):  median %.3f s  (min %.3f, max %.3f)\n", s.median, s.low, s.high);
    // Above 1 the window took longer than the bare script; 1.05 allows five per cent overhead.
    std::printf("  ratio of medians: %.3fx (goal <= 1.05x)\n", s.median / b.median);
    return 0;
}
