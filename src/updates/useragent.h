#pragma once

#include <optional>

#include <QString>

#include "platform/osinfo.h"

// The User-Agent text for a known system: "<system> <release> (Build <version>; <machine>)",
// each part as given, also when empty; "<family> (Unknown Build)" when the system is unknown.
QString format_os_user_agent(const std::optional<OsRelease>& os);

// The User-Agent of our own requests to the maker's server. Never fails; any thread.
QString get_os_user_agent();
