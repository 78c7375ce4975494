#pragma once

#include <QString>

// The text without white space at either end, white space as Unicode counts it (also the
// information separators U+001C..U+001F, which QString::trimmed keeps).
QString trim_white_space(const QString& text);
