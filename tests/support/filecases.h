#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The ways a user may keep one of the program's own files, tried against the program's save of
// that file: a new file under umask 077, a file set to 0600, a symbolic link to a file kept
// elsewhere, a read-only file (for root: one that an ordinary user owns and may not write), and
// temporaries that a killed earlier run left beside the file.

// Adds the column "file_case" and one row per way.
void add_file_case_rows();

// Sets the file at `path` up as the row's case asks, runs `save` (which makes the program save
// `saved` to `path`), waits for the program's writes and checks the outcome.
void check_file_case(const QString& path, const std::function<void()>& save, const QByteArray& saved);
