#include "platform/executable.h"

#include <QCoreApplication>
#include <QFileInfo>

QString executable_path()
{
    // /proc/self/exe on Linux; valid once the application object exists.
    return QCoreApplication::applicationFilePath();
}

QString executable_dir()
{
    return QFileInfo(executable_path()).absolutePath();
}
