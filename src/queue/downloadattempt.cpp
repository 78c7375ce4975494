#include "queue/downloadattempt.h"

#include <csignal>
#include <functional>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "queue/ytdlpoutput.h"

namespace {

// Larger than any metadata a real link gives; beyond it the analysis counts as failed.
constexpr qsizetype MAX_ANALYSIS_BYTES = 32 * 1024 * 1024;
// Our records are far shorter; longer lines are dropped unread.
constexpr qsizetype MAX_LINE_BYTES = 64 * 1024;
// How long a cancelled pass may take to end after SIGTERM before it is killed.
constexpr int KILL_GRACE_MS = 500;

void signal_group(qint64 group, int sig)
{
    if (group > 0)
        ::kill(static_cast<pid_t>(-group), sig);
}

// Starting a process waits until the child has run exec, which takes a while on a busy machine.
// Many attempts starting together (Start All) would add those waits up inside one event; one
// start per timer tick keeps the window answering in between.
class LaunchQueue final : public QObject
{
public:
    static LaunchQueue& instance()
    {
        static LaunchQueue queue;
        return queue;
    }

    void add(DownloadAttempt* attempt, std::function<void()> launch)
    {
        pending_.append({attempt, std::move(launch)});
        if (!timer_.isActive())
            timer_.start();
    }

private:
    LaunchQueue()
    {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            while (!pending_.isEmpty()) {
                auto [attempt, launch] = pending_.takeFirst();
                if (attempt) {
                    launch();
                    break;
                }
            }
            if (pending_.isEmpty())
                timer_.stop();
        });
    }

    QTimer timer_;
    QList<std::pair<QPointer<DownloadAttempt>, std::function<void()>>> pending_;
};

// One download pass at a time for a link into a folder: two would write the same files, and a
// later one would take an MP3 that an earlier one is still converting (or is about to remove
// as unfinished) for done. The pass that holds a place keeps it until nothing of it runs.
struct OutputHolds
{
    QHash<QString, const DownloadAttempt*> holder;
    QList<QPointer<DownloadAttempt>> waiting;
};

OutputHolds& output_holds()
{
    static OutputHolds holds;
    return holds;
}

QString output_key(const DownloadRequest& request)
{
    const QFileInfo info(request.save_path.isEmpty() ? QStringLiteral(".") : request.save_path);
    const QString canonical = info.canonicalFilePath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    return folder + QLatin1Char('\n') + request.url;
}

// The name yt-dlp gives the MP3 made from a downloaded file: the file's extension (as Python's
// splitext finds it, leading dots of the name not counting) replaced by "mp3".
QString mp3_name_for(const QString& path)
{
    qsizetype name_start = path.lastIndexOf(QLatin1Char('/')) + 1;
    while (name_start < path.size() && path.at(name_start) == QLatin1Char('.'))
        ++name_start;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > name_start ? path.left(dot) : path) + QStringLiteral(".mp3");
}

} // namespace

DownloadAttempt::DownloadAttempt(DownloadRequest request, QObject* parent)
    : QObject(parent), request_(std::move(request)), lines_(MAX_LINE_BYTES)
{
    analysis_.is_hls_stream = is_segmented_link(request_.url.toLower(), request_.player);
}

DownloadAttempt::~DownloadAttempt()
{
    if (process_) {
        process_->disconnect(this);
        signal_group(group_, SIGKILL);
        process_->waitForFinished(2000);
        delete process_;
        if (state_ == State::Downloading || state_ == State::Cancelling)
            remove_unfinished_output();
    }
    release_output();
}

qint64 DownloadAttempt::process_group() const
{
    return process_ ? group_ : 0;
}

void DownloadAttempt::start()
{
    if (state_ != State::Idle)
        return;
    state_ = State::Analyzing;
    emit analyzing();
    // The passes start from the event loop, so that no outcome is reported inside start().
    QMetaObject::invokeMethod(this, &DownloadAttempt::run_analysis, Qt::QueuedConnection);
}

void DownloadAttempt::cancel()
{
    if (state_ == State::Ended || state_ == State::Cancelling)
        return;
    if (!process_) {
        state_ = State::Ended;
        QMetaObject::invokeMethod(this, &DownloadAttempt::ended, Qt::QueuedConnection);
        return;
    }
    state_ = State::Cancelling;
    process_->disconnect(this);
    connect(process_, &QProcess::finished, this, &DownloadAttempt::finish_cancel);
    signal_group(group_, SIGTERM);
    cancel_clock_.start();
    QTimer::singleShot(KILL_GRACE_MS, this, [this] { signal_group(group_, SIGKILL); });
    cancel_poll_ = new QTimer(this);
    connect(cancel_poll_, &QTimer::timeout, this, &DownloadAttempt::finish_cancel);
    cancel_poll_->start(25);
}

void DownloadAttempt::finish_cancel()
{
    if (state_ != State::Cancelling)
        return;
    // ended() waits until nothing of the attempt runs, so that a next attempt on the same
    // files cannot meet a leftover FFmpeg. Orphans that nobody reaps stay as zombies in the
    // group, so after the SIGKILL the group no longer counts.
    const bool leader_gone = process_->state() == QProcess::NotRunning;
    const bool group_gone = group_ <= 0 || ::kill(static_cast<pid_t>(-group_), 0) != 0
                            || cancel_clock_.elapsed() > KILL_GRACE_MS + 100;
    if (leader_gone && group_gone)
        end();
}

QProcess* DownloadAttempt::make_process(const QStringList& arguments)
{
    auto* process = new QProcess(this);
    process->setProgram(request_.ytdlp_program);
    process->setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    process->setProcessEnvironment(env);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own, so that ending the pass ends the FFmpeg processes yt-dlp started too.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    return process;
}

void DownloadAttempt::launch()
{
    QProcess* process = process_;
    LaunchQueue::instance().add(this, [this, process] { start_process(process); });
}

void DownloadAttempt::start_process(QProcess* process)
{
    // Cancelled, or the pass replaced, while it waited for its turn.
    if (process_ != process || (state_ != State::Analyzing && state_ != State::Downloading))
        return;
    process->start();
    // A start failure may already have been handled, and the process replaced.
    if (process_ != process || process->processId() <= 0)
        return;
    group_ = process->processId();
    // Also set from here: a cancel may come before the child has run its own setpgid.
    ::setpgid(static_cast<pid_t>(group_), static_cast<pid_t>(group_));
}

void DownloadAttempt::drop_process()
{
    if (!process_)
        return;
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
    group_ = 0;
}

void DownloadAttempt::run_analysis()
{
    if (state_ != State::Analyzing)
        return;
    process_ = make_process(analysis_arguments(request_.url));
    connect(process_, &QProcess::readyReadStandardOutput, this, &DownloadAttempt::on_analysis_output);
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        on_analysis_output();
        on_analysis_done(status == QProcess::NormalExit && code == 0 && !analysis_too_large_);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            on_analysis_done(false);
    });
    launch();
}

void DownloadAttempt::on_analysis_output()
{
    if (!process_)
        return;
    const QByteArray chunk = process_->readAllStandardOutput();
    if (analysis_too_large_)
        return;
    if (analysis_output_.size() + chunk.size() > MAX_ANALYSIS_BYTES) {
        analysis_too_large_ = true;
        analysis_output_.clear();
        signal_group(group_, SIGKILL);
        return;
    }
    analysis_output_ += chunk;
}

void DownloadAttempt::on_analysis_done(bool ok)
{
    if (state_ != State::Analyzing)
        return;
    drop_process();
    analysis_ = analyze_link(request_.url, request_.player,
                             ok ? std::optional<QByteArray>(analysis_output_) : std::nullopt);
    analysis_output_ = QByteArray();
    state_ = State::Downloading;
    run_download();
}

void DownloadAttempt::run_download()
{
    if (state_ != State::Downloading || process_)
        return;
    const QString key = output_key(request_);
    OutputHolds& holds = output_holds();
    if (const auto holder = holds.holder.constFind(key); holder != holds.holder.cend() && holder.value() != this) {
        holds.waiting.append(this);
        return;
    }
    holds.holder.insert(key, this);
    held_output_ = key;
    process_ = make_process(download_arguments(request_, analysis_.threads_count));
    connect(process_, &QProcess::readyReadStandardOutput, this, &DownloadAttempt::on_download_output);
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        on_download_output();
        for (const QByteArray& line : lines_.finish())
            handle_line(line);
        on_download_done(status == QProcess::NormalExit && code == 0);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            on_download_done(false);
    });
    launch();
}

void DownloadAttempt::on_download_output()
{
    if (!process_)
        return;
    for (const QByteArray& line : lines_.feed(process_->readAllStandardOutput())) {
        handle_line(line);
        // A receiver may have cancelled the attempt.
        if (state_ != State::Downloading)
            return;
    }
}

void DownloadAttempt::handle_line(const QByteArray& line)
{
    if (state_ != State::Downloading)
        return;
    const YtdlpLine parsed = parse_ytdlp_line(line);
    if (parsed.kind == YtdlpLine::Kind::FinalPath) {
        final_path_ = parsed.path;
    } else if (parsed.kind == YtdlpLine::Kind::Progress) {
        const std::string& status = parsed.record.at("status").get_ref<const std::string&>();
        if (status == "downloading") {
            emit progress(progress_texts(parsed.record));
        } else if (status == "finished") {
            last_finished_ = parsed.path;
            emit file_finished(last_finished_);
        }
    }
}

void DownloadAttempt::on_download_done(bool ok)
{
    if (state_ != State::Downloading)
        return;
    drop_process();
    state_ = State::Ended;
    // yt-dlp names the final file after moving it; without that, the last transferred file.
    const QString path = final_path_.isEmpty() ? last_finished_ : final_path_;
    const bool done = ok && !path.isEmpty();
    // A conversion that failed (FFmpeg's error, or killed from outside) leaves its MP3 too.
    if (!done)
        remove_unfinished_output();
    release_output();
    if (done)
        emit succeeded(path);
    else
        emit failed();
    emit ended();
}

void DownloadAttempt::end()
{
    if (state_ == State::Ended)
        return;
    drop_process();
    delete cancel_poll_;
    cancel_poll_ = nullptr;
    if (!held_output_.isEmpty())
        remove_unfinished_output();
    release_output();
    state_ = State::Ended;
    emit ended();
}

void DownloadAttempt::remove_unfinished_output() const
{
    // The MP3 conversion writes the MP3 under its final name, and a later run takes any file
    // under that name as done, skipping the conversion. Merging, embedding and fix-ups write a
    // ".temp" file and rename it when done, so what they leave is never taken as done.
    if (!is_audio_only(request_.quality) || !final_path_.isEmpty() || last_finished_.isEmpty())
        return;
    const QString mp3 = mp3_name_for(last_finished_);
    // yt-dlp removes the downloaded file only once the MP3 is whole; while it is there, the
    // next attempt converts it again.
    if (mp3 != last_finished_ && QFileInfo::exists(last_finished_))
        QFile::remove(mp3);
}

void DownloadAttempt::release_output()
{
    if (held_output_.isEmpty())
        return;
    OutputHolds& holds = output_holds();
    if (holds.holder.value(held_output_) == this)
        holds.holder.remove(held_output_);
    held_output_.clear();
    const QList<QPointer<DownloadAttempt>> waiting = std::exchange(holds.waiting, {});
    for (const QPointer<DownloadAttempt>& attempt : waiting)
        if (attempt)
            QMetaObject::invokeMethod(attempt, &DownloadAttempt::run_download, Qt::QueuedConnection);
}
