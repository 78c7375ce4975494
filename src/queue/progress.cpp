/*
 * Turns one yt-dlp progress record into the display texts and the fraction done, and derives the
 * decorative segment-bar values from that fraction. Each field is read defensively, so a record
 * with missing or mistyped values still gives placeholder texts.
 */
#include "queue/progress.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace {

// A numeric field, 0 when it is missing, null or not a number.
double number_field(const nlohmann::json& record, const char* key)
{
    if (!record.is_object())
        return 0;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number())
        return 0;
    return it->get<double>();
}

bool has_number(const nlohmann::json& record, const char* key)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    return it != record.end() && it->is_number();
}

// The exact decimal expansion of the binary value, rounded half to even, as Python's "%.1f"
// writes it; the largest double takes 309 digits before the point.
QString fixed(double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString two_digits(long long n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

DownloadProgress progress_texts(const nlohmann::json& record)
{
    DownloadProgress p;
    // A total of 0, whether absent or reported as zero, falls back to total_bytes_estimate.
    double total = number_field(record, "total_bytes");
    if (total == 0)
        total = number_field(record, "total_bytes_estimate");
    const double downloaded = number_field(record, "downloaded_bytes");
    const double speed = number_field(record, "speed");

    if (speed > 0) {
        // A speed of 1572864 bytes/s shows as "1.5 MB/s"; 524288 shows as "512 KB/s".
        p.speed_str = speed >= 1048576 ? fixed(speed / 1048576, 1) + QStringLiteral(" MB/s")
                                       : fixed(speed / 1024, 0) + QStringLiteral(" KB/s");
    } else {
        p.speed_str = QStringLiteral("-- MB/s");
    }

    const double eta = number_field(record, "eta");
    // has_number tells a real eta apart from number_field's default of 0. An eta of 3725 seconds
    // gives "01:02:05", and 65 gives "01:05".
    if (has_number(record, "eta") && eta > 0 && std::isfinite(eta)) {
        // Beyond any real wait; keeps the integer arithmetic defined.
        const long long whole = static_cast<long long>(std::min(std::floor(eta), 1e15));
        const long long seconds = whole % 60;
        const long long minutes = whole / 60 % 60;
        const long long hours = whole / 3600;
        p.eta_str = hours > 0 ? two_digits(hours) + ':' + two_digits(minutes) + ':' + two_digits(seconds)
                              : two_digits(minutes) + ':' + two_digits(seconds);
    } else {
        p.eta_str = QStringLiteral("--:--");
    }

    // Downloading 1048576 of 10485760 bytes gives 0.1, "10.0%" and "1.0 MB / 10.0 MB". Without a
    // total, the fraction stays 0 and only the downloaded size shows.
    p.fraction = total > 0 ? downloaded / total : 0.0;
    p.p_str = fixed(p.fraction * 100, 1) + QLatin1Char('%');
    p.size_str = fixed(downloaded / 1048576, 1)
                 + (total > 0 ? QStringLiteral(" MB / ") + fixed(total / 1048576, 1) + QStringLiteral(" MB")
                              : QStringLiteral(" MB"));
    return p;
}

// Each bar wobbles by up to 0.03 around the fraction and is clamped to the range 0.01 to 1. At 0
// or below all bars are 0, and at 1 or above all are 1. For a fraction of 0.5, bar 0 is about
// 0.527.
std::array<double, 8> segment_values(double fraction)
{
    std::array<double, 8> values{};
    for (int i = 0; i < 8; ++i) {
        if (fraction <= 0.0)
            values[i] = 0.0;
        else if (fraction >= 1.0)
            values[i] = 1.0;
        else
            values[i] = std::min(1.0, std::max(0.01, fraction + 0.03 * std::sin(40 * fraction + i)));
    }
    return values;
}
