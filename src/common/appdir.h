#pragma once

#include <QByteArray>
#include <QString>

// The per-user data folder: "Sorvane" inside LOCALAPPDATA, or inside the home folder when
// that variable does not exist. A variable set to the empty text gives the relative "Sorvane".
QString app_dir();

// Creates app_dir() with its parents; false when it cannot be made.
bool ensure_app_dir();
