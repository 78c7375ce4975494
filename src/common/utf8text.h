#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Text from UTF-8 bytes with every character kept as written. A U+FEFF at the start is a
// character like any other here, not a byte-order mark: whether a file may begin with one is
// for the reader of that file to decide. Bytes that are not UTF-8 become U+FFFD, one for each
// maximal invalid subpart (a sequence cut short counts once).
QString utf8_text(QByteArrayView bytes);

// The same, but nothing unless all the bytes are UTF-8 (a sequence cut off at the end is not).
std::optional<QString> strict_utf8_text(QByteArrayView bytes);

// The value of a hexadecimal digit (either case), or -1.
int hex_digit_value(char16_t c);
