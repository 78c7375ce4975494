/*
 * Built-in settings: the server address and the yt-dlp program each read an environment variable
 * on every call, and fall back to a built-in value when it is unset or set to empty text.
 */
#include "common/constants.h"

#include <QtGlobal>

QString VPS_BASE_URL()
{
    const QString over = qEnvironmentVariable("SORVANE_SERVER_URL");
    return over.isEmpty() ? QStringLiteral("https://updates.sorvane.app") : over;
}

QString CONFIG_API_URL()
{
    return VPS_BASE_URL() + QStringLiteral("/api/config");
}

SegmentedPlayerSettings default_segmented_player_settings()
{
    return {{QStringLiteral("streamhub.tv"), QStringLiteral("streamhub-cdn.net")},
            QStringLiteral("streamhub"),
            QStringLiteral("https://player.streamhub.tv")};
}

QString ytdlp_program()
{
    const QString over = qEnvironmentVariable("SORVANE_YTDLP");
    return over.isEmpty() ? QStringLiteral("yt-dlp") : over;
}
