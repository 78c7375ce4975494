/*
 * Finds the per-user data folder and creates it on disk.
 */
#include "common/appdir.h"

#include <QDir>

QString app_dir()
{
    // If LOCALAPPDATA is set but empty, base is empty and the result is a relative "Sorvane".
    const QString base = qEnvironmentVariableIsSet("LOCALAPPDATA") ? qEnvironmentVariable("LOCALAPPDATA")
                                                                   : QDir::homePath();
    if (base.isEmpty())
        return QStringLiteral("Sorvane");
    return QDir(base).filePath(QStringLiteral("Sorvane"));
}

bool ensure_app_dir()
{
    return QDir().mkpath(app_dir());
}
