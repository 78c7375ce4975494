#pragma once

#include <QByteArray>
#include <QString>

// The replace-and-restart script's file name, in the program folder.
inline constexpr const char* UPDATE_SCRIPT_NAME = "silent_updater.sh";

// The script's whole text. It is the same for every install: the paths come in as arguments,
// so no character of a path is ever read as shell code.
QByteArray update_script_text();

// Writes the script to `script_path`, replacing any earlier file. False with the reason in *error.
bool write_update_script(const QString& script_path, QString* error);

// Starts "/bin/sh script_path new_file executable" in a session of its own, in the current working
// folder, with its output discarded, and does not wait for it. Paths are made absolute first.
// False with the reason in *error when it cannot be started.
bool start_update_script(const QString& script_path, const QString& new_file, const QString& executable,
                         QString* error);
