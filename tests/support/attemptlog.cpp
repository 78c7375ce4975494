/*
 * AttemptLog connects to each signal of one DownloadAttempt and appends one text per signal to
 * events, in arrival order; every progress report is also kept whole in reports. The log is the
 * context of each connection, so recording stops once the log is destroyed. The process helpers
 * scan Linux /proc through read_stat, and both treat zombie (Z) and dead (X) processes as gone.
 */
#include "support/attemptlog.h"

#include <QDir>
#include <QFile>

#include "queue/downloadattempt.h"

namespace {

// The state letter and process group from /proc/PID/stat; the name field may hold spaces.
bool read_stat(qint64 pid, char* state, qint64* group)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that ended after /proc was listed can no longer be opened, so it counts as not
    // alive.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // The name sits in parentheses and may itself hold spaces or ')', so the last ')' ends it. For
    // "42 (a b) S 1 42 …", the fields after ") " give state 'S' and group 42.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields.at(0).isEmpty())
        return false;
    *state = fields.at(0).at(0);
    *group = fields.at(2).toLongLong();
    return true;
}

} // namespace

AttemptLog::AttemptLog(DownloadAttempt* attempt)
{
    connect(attempt, &DownloadAttempt::analyzing, this, [this] { events << QStringLiteral("analyzing"); });
    connect(attempt, &DownloadAttempt::progress, this, [this](const DownloadProgress& p) {
        events << QStringLiteral("progress");
        reports << p;
    });
    connect(attempt, &DownloadAttempt::file_finished, this,
            [this](const QString& name) { events << QStringLiteral("file:") + name; });
    connect(attempt, &DownloadAttempt::succeeded, this,
            [this](const QString& path) { events << QStringLiteral("succeeded:") + path; });
    connect(attempt, &DownloadAttempt::failed, this, [this] { events << QStringLiteral("failed"); });
    connect(attempt, &DownloadAttempt::ended, this, [this] { events << QStringLiteral("ended"); });
}

// Keeps event order, so "file:" yields every finished file name in the order the files finished.
QStringList AttemptLog::starting_with(const QString& head) const
{
    QStringList out;
    for (const QString& e : events)
        if (e.startsWith(head))
            out << e;
    return out;
}

QList<qint64> live_processes_in_group(qint64 group)
{
    QList<qint64> live;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        // Non-numeric entries in /proc are not processes and are skipped.
        const qint64 pid = entry.toLongLong(&numeric);
        char state = 0;
        qint64 pgrp = 0;
        if (numeric && read_stat(pid, &state, &pgrp) && pgrp == group && state != 'Z' && state != 'X')
            live << pid;
    }
    return live;
}

bool process_alive(qint64 pid)
{
    char state = 0;
    qint64 group = 0;
    return read_stat(pid, &state, &group) && state != 'Z' && state != 'X';
}
