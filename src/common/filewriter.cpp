#include "common/filewriter.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Anything left beside a file from before this run started cannot be a write still going on.
const qint64 run_started_ms = QDateTime::currentMSecsSinceEpoch();

// Our temporaries carry a name no user file has by chance, so that what a killed run left
// behind can be told apart from the user's own copies ("app_settings.json.backup").
const QString kTempMarker = QStringLiteral(".sorvane-save-");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errno_text()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The file that a save replaces: a symbolic link's final target (made if it does not exist
// yet), the path itself otherwise.
QString replaced_file(const QString& path)
{
    QString file = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40 && QFileInfo(file).isSymLink(); ++hops)
        file = QFileInfo(file).symLinkTarget();
    return file;
}

void remove_leftovers_beside(const QString& file)
{
    const QFileInfo target(file);
    const QDir dir = target.absoluteDir();
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName() + kTempMarker) + QStringLiteral("[A-Za-z0-9]{6}")));
    const QStringList candidates = dir.entryList({target.fileName() + kTempMarker + QStringLiteral("??????")},
                                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& candidate : candidates) {
        if (!name.match(candidate).hasMatch())
            continue;
        const QByteArray candidate_path = native(dir.filePath(candidate));
        struct stat st {};
        if (::lstat(candidate_path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const qint64 modified_ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (modified_ms < run_started_ms)
            ::unlink(candidate_path.constData());
    }
}

// A new temporary beside the file, made with the umask's mode; -1 on failure.
int create_temporary(const QString& file, QString* temp_path)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < 6; ++i)
            suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        *temp_path = file + kTempMarker + suffix;
        const int fd = ::open(native(*temp_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool write_all(int fd, const QByteArray& data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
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
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString file = replaced_file(path);
    remove_leftovers_beside(file);

    // A file that cannot be opened for writing keeps its content (not opened if it is a FIFO).
    struct stat existing {};
    const bool exists = ::stat(native(file).constData(), &existing) == 0;
    if (exists) {
        const int probe = ::open(native(file).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0 || !S_ISREG(existing.st_mode)) {
            const QString reason = probe < 0 ? errno_text() : QStringLiteral("not a regular file");
            if (probe >= 0)
                ::close(probe);
            return fail(reason);
        }
        ::close(probe);
    }

    QString temp;
    const int fd = create_temporary(file, &temp);
    if (fd < 0)
        return fail(errno_text());
    // An existing file keeps its mode and, where we may give it, its owner.
    bool ok = !exists || ::fchmod(fd, existing.st_mode & 07777) == 0;
    if (ok && exists && ::geteuid() == 0 && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        ok = ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
    ok = ok && write_all(fd, data) && ::fsync(fd) == 0;
    const QString reason = ok ? QString() : errno_text();
    ok = ::close(fd) == 0 && ok;
    // One rename: readers and a crash see the old content or the new, never a part.
    if (ok && ::rename(native(temp).constData(), native(file).constData()) == 0)
        return true;
    const QString why = reason.isEmpty() ? errno_text() : reason;
    ::unlink(native(temp).constData());
    return fail(why);
}

void save_file_in_background(const QString& path, const QByteArray& data)
{
    background_saver().add(path, data);
}

void wait_for_background_saves(const QString& path)
{
    background_saver().wait(path);
}
