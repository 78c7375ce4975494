#include "common/whitespace.h"

#include <string>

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
    const std::u32string u = text.toStdU32String();
    size_t b = 0, e = u.size();
    while (b < e && is_white_space(u[b]))
        ++b;
    while (e > b && is_white_space(u[e - 1]))
        --e;
    return QString::fromStdU32String(u.substr(b, e - b));
}
