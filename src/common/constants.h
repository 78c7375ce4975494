#pragma once

#include <QString>
#include <QStringList>

// Program constants and built-in settings. Values that a user or a test may need to point
// elsewhere read an environment variable first.

inline constexpr const char* CURRENT_VERSION = "1.0.0";

// The maker's server: SORVANE_SERVER_URL replaces the built-in address when set.
QString VPS_BASE_URL();
QString CONFIG_API_URL();

inline constexpr const char* FACEBOOK_CONTACT_URL = "https://www.facebook.com/sorvane.app";

// The signer name a downloaded update must carry.
inline constexpr const char* UPDATE_PUBLISHER_NAME = "Sorvane Software";

// The segmented-stream player that downloads treat specially (extra Referer/Origin headers).
struct SegmentedPlayerSettings
{
    QStringList host_suffixes; // two lower-case host suffixes, tested in order
    QString brand_word;        // lower-case brand word
    QString origin;            // https origin on the first suffix, no trailing slash
};
SegmentedPlayerSettings default_segmented_player_settings();

// The yt-dlp program to run: SORVANE_YTDLP when set, else "yt-dlp" from PATH.
QString ytdlp_program();

// The fixed desktop-browser identity sent with every media request.
inline constexpr const char* MEDIA_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";
