#include "common/utf8text.h"

#include <QStringDecoder>

namespace {

// Qt's plain UTF-8 conversions (fromUtf8, fromStdString) drop a U+FEFF at the start; converting
// the "initial BOM" as a character keeps it. Stateless: a cut sequence is an error, not held back.
constexpr QStringDecoder::Flags kFlags = QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless;

} // namespace

QString utf8_text(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, kFlags);
    return decode(bytes);
}

std::optional<QString> strict_utf8_text(QByteArrayView bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, kFlags);
    QString text = decode(bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}
