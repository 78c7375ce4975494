#pragma once

#include <array>

#include <QMetaType>
#include <QString>

#include <nlohmann/json_fwd.hpp>

// What one "downloading" report of yt-dlp shows on the dashboard and in the task's row.
struct DownloadProgress
{
    QString speed_str;   // "1.5 MB/s", "512 KB/s" or "-- MB/s"
    QString eta_str;     // "01:05", "01:00:00" or "--:--"
    QString p_str;       // "42.0%"
    QString size_str;    // "1.0 MB / 10.0 MB" or "1.0 MB"
    double fraction = 0; // downloaded / total, 0 without a total; may exceed 1
};
Q_DECLARE_METATYPE(DownloadProgress)

// The texts of one progress record; missing, null or mistyped fields count as absent.
DownloadProgress progress_texts(const nlohmann::json& record);

// The eight decorative segment-bar values around the overall fraction, index 0 first.
std::array<double, 8> segment_values(double fraction);
