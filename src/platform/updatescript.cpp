#include "platform/updatescript.h"

#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

QByteArray update_script_text()
{
    // Arguments: $1 the downloaded update, $2 the program's executable; $0 is this script.
    // The first wait lets the old process end; the move is retried until it has happened.
    return QByteArrayLiteral("#!/bin/sh\n"
                             "sleep 2\n"
                             "chmod +x -- \"$1\" >/dev/null 2>&1\n"
                             "mv -f -- \"$1\" \"$2\" >/dev/null 2>&1\n"
                             "while [ -e \"$1\" ]; do\n"
                             "    sleep 1\n"
                             "    mv -f -- \"$1\" \"$2\" >/dev/null 2>&1\n"
                             "done\n"
                             "\"$2\" &\n"
                             "rm -f -- \"$0\"\n");
}

bool write_update_script(const QString& script_path, QString* error)
{
    const QByteArray text = update_script_text();
    QSaveFile file(script_path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("The update script cannot be written: %1").arg(file.errorString());
    return false;
}

bool start_update_script(const QString& script_path, const QString& new_file, const QString& executable,
                         QString* error)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QFileInfo(script_path).absoluteFilePath(), QFileInfo(new_file).absoluteFilePath(),
                          QFileInfo(executable).absoluteFilePath()});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // On Unix, startDetached runs the child in a new session and never waits for it.
    if (process.startDetached())
        return true;
    if (error)
        *error = QStringLiteral("The update script cannot be started: %1").arg(process.errorString());
    return false;
}
