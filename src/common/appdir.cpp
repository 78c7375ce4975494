#include "common/appdir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

QString app_dir()
{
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

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error)
{
    // A temporary file beside the target, then one rename over it: readers and a crash see the
    // old file or the new one, never a part. No fsync: on a machine busy writing downloads it
    // can stall for most of a second, and this runs on the UI thread.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(data) != data.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    file.setAutoRemove(false);
    return true;
}
