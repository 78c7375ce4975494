#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file whole through a temporary beside it, synced to disk: readers and a crash see
// the old content or the new, never a part. A new file gets the user's umask, an existing one
// keeps its mode (and owner), a symbolic link keeps pointing at its target, which is what gets
// replaced, and a file that cannot be opened for writing is left as it is. Temporaries that an
// earlier, killed run left beside the file go first. Returns false (and the reason in *error).
bool save_file(const QString& path, const QByteArray& data, QString* error = nullptr);

// Hands the file's new content to a single writer thread, which runs save_file for each in the
// order given, so the window never waits on the disk. While a file waits, newer content for it
// replaces the older. Failures are dropped, as the callers want.
void save_file_in_background(const QString& path, const QByteArray& data);

// Returns once every content handed over so far is written (or has failed); with a path, once
// that file's content is.
void wait_for_background_saves(const QString& path = QString());
