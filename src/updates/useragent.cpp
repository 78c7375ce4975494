/*
 * Builds the User-Agent text from the queried system release, or from the system family name alone
 * when the release cannot be queried.
 */
#include "updates/useragent.h"

QString format_os_user_agent(const std::optional<OsRelease>& os)
{
    if (!os)
        return os_family_name() + QStringLiteral(" (Unknown Build)");
    return os->system + QLatin1Char(' ') + os->release + QStringLiteral(" (Build ") + os->version
           + QStringLiteral("; ") + os->machine + QLatin1Char(')');
}

QString get_os_user_agent()
{
    return format_os_user_agent(query_os_release());
}
