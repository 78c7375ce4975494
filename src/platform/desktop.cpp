/*
 * Opens files, folders and links with xdg-open, and shows a file in the file manager: through
 * explorer on Windows, and elsewhere through the FileManager1 D-Bus call, which falls back to
 * opening the file's folder. desktop() returns the replacement installed by set_desktop, or else a
 * SystemDesktop made on first use. No call waits for the program it starts, and none reports
 * whether that program ran.
 */
#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {

// The program writes nothing to the console, and neither do the helpers it starts (xdg-open
// and the browser or viewer behind it talk a lot).
void start_detached(const QString& program, const QStringList& args)
{
    // The process object only describes the child: startDetached launches it with these settings,
    // and the child keeps running after this object is gone.
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.startDetached();
}

Desktop* g_override = nullptr;

} // namespace

void SystemDesktop::open_path(const QString& path)
{
    start_detached(QStringLiteral("xdg-open"), {path});
}

void SystemDesktop::show_in_file_manager(const QString& path)
{
#ifdef Q_OS_WIN
    // Explorer reads /select,"path" itself; Qt's quoting of a list argument would escape the
    // quotation marks, so the command line's tail is given in its native form.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer"));
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(normalize_windows_path(path)));
    explorer.startDetached();
#else
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        open_path(folder);
        return;
    }
    // Asked without waiting; when no file manager answers, its folder opens instead.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // The call times out after 5000 ms; the watcher has no parent and is deleted by its own
    // finished handler.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, folder](QDBusPendingCallWatcher* w) {
        // An error reply, a timeout, or a bus with no FileManager1 service all arrive here, and
        // the folder is opened instead.
        if (w->isError())
            open_path(folder);
        w->deleteLater();
    });
#endif
}

void SystemDesktop::open_url(const QUrl& url)
{
    start_detached(QStringLiteral("xdg-open"), {url.toString()});
}

Desktop& desktop()
{
    static SystemDesktop system;
    return g_override ? *g_override : system;
}

void set_desktop(Desktop* replacement)
{
    g_override = replacement;
}

// For example, "C:/a/./b/../c" gets the prefix "C:\" and keeps the steps a and c, since ".." takes
// back b, giving "C:\a\c".
QString normalize_windows_path(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString prefix;
    // A UNC start is tested before a drive letter so that a leading double backslash is kept whole
    // rather than read as one root separator.
    if (p.startsWith(QLatin1String("\\\\"))) {
        prefix = QStringLiteral("\\\\");
        p = p.mid(2);
    } else if (p.size() >= 2 && p.at(1) == QLatin1Char(':')) {
        prefix = p.left(2);
        p = p.mid(2);
        if (p.startsWith(QLatin1Char('\\'))) {
            prefix += QLatin1Char('\\');
            p = p.mid(1);
        }
    } else if (p.startsWith(QLatin1Char('\\'))) {
        prefix = QStringLiteral("\\");
        p = p.mid(1);
    }
    QStringList out;
    for (const QString& part : p.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // With a prefix, ".." at the root is dropped ("C:\..\x" gives "C:\x"); in a relative
            // path, leading ".." steps are kept, so "../../x" gives "..\..\x".
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (prefix.isEmpty())
                out.append(part);
            continue;
        }
        out.append(part);
    }
    return prefix + out.join(QLatin1Char('\\'));
}
