/*
 * Finds the per-user data folder under LOCALAPPDATA or else the home folder, creates it, and
 * writes files whole through QSaveFile.
 */
#include "app/appdir.h"

#include <QDir>
#include <QSaveFile>

QString app_dir()
{
    const QString base = qEnvironmentVariableIsSet("LOCALAPPDATA") ? qEnvironmentVariable("LOCALAPPDATA")
                                                                   : QDir::homePath();
    // A variable that is set but empty yields the relative path Sorvane.
    if (base.isEmpty())
        return QStringLiteral("Sorvane");
    return QDir(base).filePath(QStringLiteral("Sorvane"));
}

bool ensure_app_dir()
{
    return QDir().mkpath(app_dir());
}

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    // A short write counts as failure; without a commit the old file stays as it was.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
