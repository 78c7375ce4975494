/*
 * Describes the running operating system through uname, or on Windows through Qt and the
 * processor-architecture environment variables. A function installed with set_os_release_query
 * takes the place of that question. The replacement is held in an atomic pointer, so a store on
 * one thread and a query on another do not race. os_family_name is fixed at compile time and needs
 * no call to the system.
 */
#include "platform/osinfo.h"

#include <atomic>

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSysInfo>
#else
#include <sys/utsname.h>
#endif

namespace {

std::optional<OsRelease> ask_system()
{
#ifdef Q_OS_WIN
    // The processor architecture as Windows names it ("AMD64", "ARM64", "x86"); a 32-bit
    // process on a 64-bit system reads the real one from PROCESSOR_ARCHITEW6432.
    QString machine = qEnvironmentVariable("PROCESSOR_ARCHITEW6432");
    if (machine.isEmpty())
        machine = qEnvironmentVariable("PROCESSOR_ARCHITECTURE");
    return OsRelease{QStringLiteral("Windows"), QSysInfo::productVersion(), QSysInfo::kernelVersion(), machine};
#else
    struct utsname u{};
    // A failed uname gives the caller nothing rather than empty fields.
    if (::uname(&u) != 0)
        return std::nullopt;
    return OsRelease{QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release),
                     QString::fromLocal8Bit(u.version), QString::fromLocal8Bit(u.machine)};
#endif
}

std::atomic<OsReleaseQuery> g_query{nullptr};

} // namespace

std::optional<OsRelease> query_os_release()
{
    const OsReleaseQuery override_query = g_query.load();
    // The pointer is read once into a local, so the test and the call use the same function even
    // if another thread stores a new one in between.
    return override_query ? override_query() : ask_system();
}

QString os_family_name()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Darwin");
#else
    return QStringLiteral("Unix");
#endif
}

void set_os_release_query(OsReleaseQuery query)
{
    g_query.store(query);
}
