#include "common/filewriter.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Anything left beside a file from before this run started cannot be a write still going on.
const qint64 run_started_ms = QDateTime::currentMSecsSinceEpoch();

// The temporaries Qt makes beside a file it replaces (QSaveFile, and the QTemporaryFile that
// earlier versions of the program used) are named "<file>.XXXXXX" with six letters or digits.
// Only a plain file of ours by that name, with no other link to it and older than this run, is
// taken for a leftover.
void remove_leftovers_beside(const QString& path)
{
    const QFileInfo target(path);
    const QDir dir = target.absoluteDir();
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QStringList candidates = dir.entryList({target.fileName() + QStringLiteral(".??????")},
                                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& candidate : candidates) {
        if (!name.match(candidate).hasMatch())
            continue;
        const QByteArray native = QFile::encodeName(dir.filePath(candidate));
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_nlink != 1)
            continue;
        const qint64 modified_ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (modified_ms < run_started_ms)
            ::unlink(native.constData());
    }
}

class BackgroundSaver final
{
public:
    ~BackgroundSaver()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    void add(const QString& path, const QByteArray& data)
    {
        const QString key = QFileInfo(path).absoluteFilePath();
        {
            std::lock_guard lock(mutex_);
            auto [it, inserted] = pending_.insert_or_assign(key, data);
            if (inserted)
                order_.push_back(key);
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        work_.notify_one();
    }

    void wait(const QString& path)
    {
        const QString key = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] {
            if (key.isEmpty())
                return order_.empty() && current_.isEmpty();
            return current_ != key && pending_.find(key) == pending_.end();
        });
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || !order_.empty(); });
            // Stopping still writes what was handed over first.
            if (order_.empty())
                return;
            const QString path = order_.front();
            order_.pop_front();
            const auto node = pending_.extract(path);
            current_ = path;
            lock.unlock();
            save_file(path, node.mapped());
            lock.lock();
            current_.clear();
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<QString> order_;
    std::map<QString, QByteArray> pending_;
    QString current_; // the file being written now
    bool stopping_ = false;
    std::thread thread_;
};

BackgroundSaver& background_saver()
{
    static BackgroundSaver saver;
    return saver;
}

} // namespace

bool save_file(const QString& path, const QByteArray& data, QString* error)
{
    // The temporaries lie beside the file that is replaced, which for a link is its target.
    const QFileInfo info(path);
    remove_leftovers_beside(path);
    if (info.isSymLink())
        remove_leftovers_beside(info.canonicalFilePath().isEmpty() ? info.symLinkTarget() : info.canonicalFilePath());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // QSaveFile carries the mode over through QFileInfo, which for root adds the owner's write
    // bit to a read-only file; the mode bits themselves are what the user set.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && ::fchmod(file.handle(), st.st_mode & 07777) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void save_file_in_background(const QString& path, const QByteArray& data)
{
    background_saver().add(path, data);
}

void wait_for_background_saves(const QString& path)
{
    background_saver().wait(path);
}
