#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include "queue/progress.h"

class DownloadAttempt;

// Records every signal of one download attempt, in order, as short texts ("analyzing",
// "progress", "file:NAME", "succeeded:PATH", "failed", "ended").
class AttemptLog final : public QObject
{
public:
    explicit AttemptLog(DownloadAttempt* attempt);

    QStringList events;
    QList<DownloadProgress> reports;

    int count(const QString& event) const { return int(events.count(event)); }
    // The events that begin with this text.
    QStringList starting_with(const QString& head) const;
};

// Processes of this process group that are still alive (zombies count as gone).
QList<qint64> live_processes_in_group(qint64 group);

// Whether the process is alive (not gone, not a zombie).
bool process_alive(qint64 pid);
