/*
 * Reads and writes whole files for tests, each call first waiting for the program's background
 * saves handed over so far, so it sees their results.
 */
#include "support/files.h"

#include "common/filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray read_file(const QString& path)
{
    wait_for_background_saves();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& data)
{
    wait_for_background_saves();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
