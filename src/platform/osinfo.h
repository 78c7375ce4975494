#pragma once

#include <optional>

#include <QString>

// What the operating system says about itself.
struct OsRelease
{
    QString system;  // "Windows", or the kernel's name (uname sysname)
    QString release; // e.g. "11", or the kernel release
    QString version; // e.g. "10.0.22631", or the kernel's version text
    QString machine; // e.g. "AMD64", "x86_64"
};

// Asks the operating system; nothing when it cannot be asked.
std::optional<OsRelease> query_os_release();

// The platform's name for when the system cannot be asked ("Windows", "Linux", ...).
QString os_family_name();

// Replaces the question to the system (tests); nullptr restores the real one.
using OsReleaseQuery = std::optional<OsRelease> (*)();
void set_os_release_query(OsReleaseQuery query);
