#pragma once

#include <QByteArray>
#include <QString>

// Both first wait for the program's saves handed over so far, which run on a thread of their own.

// The file's bytes; empty when it is missing or unreadable.
QByteArray read_file(const QString& path);
// Writes the file whole, creating its folder first; false on failure.
bool write_file(const QString& path, const QByteArray& data);
