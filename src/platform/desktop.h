#pragma once

#include <QString>
#include <QUrl>

// What the desktop shell offers: opening things with their default program and showing a file
// in the file manager. None of these waits for the program it starts.
class Desktop
{
public:
    virtual ~Desktop() = default;
    // A file opens in its associated program, a folder in the file manager.
    virtual void open_path(const QString& path) = 0;
    // The file manager shows the file selected (its folder when it offers no selection).
    virtual void show_in_file_manager(const QString& path) = 0;
    virtual void open_url(const QUrl& url) = 0;
};

// The shell of this machine: xdg-open, and the freedesktop FileManager1 interface over D-Bus.
class SystemDesktop final : public Desktop
{
public:
    void open_path(const QString& path) override;
    void show_in_file_manager(const QString& path) override;
    void open_url(const QUrl& url) override;
};

Desktop& desktop();
// Installs another implementation (tests); nullptr restores the system one. Not owned.
void set_desktop(Desktop* replacement);

// The Windows form of a path for "explorer /select,": forward slashes turned into backslashes,
// repeated separators and "." / ".." steps collapsed.
QString normalize_windows_path(const QString& path);
