#include "updates/jsonvalue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Shortest round-trip digits, laid out the way the server's maker reads numbers: plain
// notation with ".0" for moderate exponents, "1e+16" / "1e-05" beyond them.
QString float_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string sci(buf.data(), res.ptr);
    // sci is "[-]d[.ddd]e[+-]XX"
    const auto e_pos = sci.find('e');
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    std::string mantissa = sci.substr(0, e_pos);
    const bool negative = !mantissa.empty() && mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exponent + 1) {
            out = digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, static_cast<size_t>(exponent) + 1) + '.' + digits.substr(static_cast<size_t>(exponent) + 1);
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        const int mag = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        if (mag < 10)
            out += '0';
        out += std::to_string(mag);
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

} // namespace

bool json_truth(const nlohmann::json& value)
{
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::null:
    case T::discarded:
        return false;
    case T::boolean:
        return value.get<bool>();
    case T::number_integer:
        return value.get<std::int64_t>() != 0;
    case T::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case T::number_float:
        return value.get<double>() != 0.0;
    case T::string:
        return !value.get_ref<const std::string&>().empty();
    case T::array:
    case T::object:
    case T::binary:
        return !value.empty();
    }
    return false;
}

QString json_text_form(const nlohmann::json& value)
{
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case T::number_integer:
        return QString::number(value.get<qint64>());
    case T::number_unsigned:
        return QString::number(value.get<quint64>());
    case T::number_float:
        return float_text(value.get<double>());
    case T::null:
    case T::discarded:
        return QStringLiteral("None");
    case T::boolean:
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case T::array:
    case T::object:
    case T::binary:
        break;
    }
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
