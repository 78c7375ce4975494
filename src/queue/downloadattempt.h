#pragma once

#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "queue/downloadoptions.h"
#include "queue/linebuffer.h"
#include "queue/progress.h"

class QProcess;
class QTimer;

// One attempt to download one task: the analysis pass, then the download pass, each a yt-dlp
// child process in a process group of its own. Every signal is emitted on the thread that owns
// the object; ended() comes exactly once, after every outcome, cancellation included. Receivers
// that dispose of the attempt use deleteLater().
class DownloadAttempt final : public QObject
{
    Q_OBJECT

public:
    // Prepares an attempt for this request; nothing runs until start().
    explicit DownloadAttempt(DownloadRequest request, QObject* parent = nullptr);
    // Kills whatever processes the attempt still has.
    ~DownloadAttempt() override;

    // Begins the attempt; call once.
    void start();
    // Ends the attempt at once: its processes get SIGTERM, then SIGKILL if they linger. Only
    // ended() follows, once none of them runs any more and an MP3 left half converted is gone.
    void cancel();

    // Connections and stream kind chosen by the analysis pass (6 and the link test before it).
    int threads_count() const { return analysis_.threads_count; }
    bool is_hls_stream() const { return analysis_.is_hls_stream; }
    // Process group of the running pass, 0 when none runs.
    qint64 process_group() const;
    // Whether the attempt has not ended yet.
    bool is_running() const { return state_ != State::Ended; }

signals:
    // The analysis pass is about to run.
    void analyzing();
    // A "downloading" report, turned into the dashboard's texts.
    void progress(const DownloadProgress& progress);
    // A file's transfer finished (the name as transferred, before any post-processing).
    void file_finished(const QString& filename);
    // The download succeeded; the path of the final file after post-processing.
    void succeeded(const QString& final_path);
    // The download failed: yt-dlp could not start, crashed or reported failure. An MP3 left
    // half converted is gone by then.
    void failed();
    // The attempt is over, whatever the outcome.
    void ended();

private:
    enum class State { Idle, Analyzing, Downloading, Cancelling, Ended };

    void run_analysis();
    void on_analysis_output();
    void on_analysis_done(bool ok);
    void run_download();
    void on_download_output();
    void handle_line(const QByteArray& line);
    void on_download_done(bool ok);
    QProcess* make_process(const QStringList& arguments);
    void launch();
    void start_process(QProcess* process);
    void drop_process();
    void finish_cancel();
    void end();
    void remove_unfinished_output() const;
    void release_output();

    DownloadRequest request_;
    LinkAnalysis analysis_;
    State state_ = State::Idle;
    QProcess* process_ = nullptr;
    qint64 group_ = 0;
    QElapsedTimer cancel_clock_;
    QTimer* cancel_poll_ = nullptr;
    QByteArray analysis_output_;
    bool analysis_too_large_ = false;
    LineBuffer lines_;
    QString final_path_;
    QString last_finished_;
    QString held_output_; // the folder and link whose files this download pass writes
};
