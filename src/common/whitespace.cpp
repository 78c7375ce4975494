#include "common/whitespace.h"

namespace {

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
           || c == 0x3000;
}

} // namespace

QString trim_white_space(const QString& text)
{
    // Every white-space character lies in the Basic Multilingual Plane, so UTF-16 units can be
    // tested one by one; the text is not converted, which would drop a U+FEFF at its start.
    qsizetype b = 0, e = text.size();
    while (b < e && is_white_space(text.at(b).unicode()))
        ++b;
    while (e > b && is_white_space(text.at(e - 1).unicode()))
        --e;
    return text.mid(b, e - b);
}
