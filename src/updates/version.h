#pragma once

#include <QString>

// Whether the version text `latest` is newer than `current`. Dot-separated pieces made only of
// decimal digits (of any script) are compared as numbers, piece by piece; other pieces are
// left out. When a piece holds a digit that is not a decimal digit (a superscript, say), the
// answer is whether the two texts differ. Never fails.
bool is_newer(const QString& latest, const QString& current);
