#include "common/utf8text.h"

#include <QStringDecoder>

namespace {

// Qt's plain UTF-8 conversions (fromUtf8, fromStdString) drop a U+FEFF at the start; converting
// the "initial BOM" as a character keeps it. Stateless: a cut sequence is an error, not held back.
constexpr QStringDecoder::Flags kFlags = QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless;

} // namespace

QString utf8_text(QByteArrayView bytes)
{
    if (std::optional<QString> text = strict_utf8_text(bytes))
        return *text;
    // One U+FFFD per maximal invalid subpart, as Unicode recommends (Qt's decoder gives one per
    // byte), so "E2 82" cut short is one replacement character.
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += QChar(b);
            ++i;
            continue;
        }
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            out += QChar(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
            const unsigned char c = j < n ? static_cast<unsigned char>(bytes[j]) : 0;
            if (j >= n || c < l || c > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok)
            out += QStringView(QChar::fromUcs4(cp));
        else
            out += QChar(QChar::ReplacementCharacter);
        i = j;
    }
    return out;
}

std::optional<QString> strict_utf8_text(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, kFlags);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

int hex_digit_value(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
