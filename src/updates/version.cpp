#include "updates/version.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QChar>
#include <QStringList>

namespace {

// A piece's value as plain ASCII digits without leading zeros ("" for zero), so pieces of any
// length compare exactly: a longer text is larger, equal lengths compare digit by digit.
using Number = std::string;

// The numbers of a version text, or nothing when a piece cannot be read as a number.
std::optional<std::vector<Number>> numbers_of(const QString& text)
{
    std::vector<Number> out;
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        const QList<uint> code_points = piece.toUcs4();
        bool all_digits = true;
        bool all_decimal = true;
        for (uint cp : code_points) {
            const bool decimal = QChar::category(char32_t(cp)) == QChar::Number_DecimalDigit;
            const bool other_digit = QChar::category(char32_t(cp)) == QChar::Number_Other
                                     && QChar::digitValue(char32_t(cp)) >= 0;
            if (!decimal && !other_digit) {
                all_digits = false;
                break;
            }
            all_decimal = all_decimal && decimal;
        }
        if (!all_digits)
            continue; // a piece with anything but digits is left out
        if (!all_decimal)
            return std::nullopt; // a digit without a decimal value
        Number n;
        for (uint cp : code_points) {
            const int d = QChar::digitValue(char32_t(cp));
            if (d < 0 || d > 9)
                return std::nullopt;
            if (n.empty() && d == 0)
                continue;
            n += char('0' + d);
        }
        out.push_back(std::move(n));
    }
    return out;
}

int compare_numbers(const Number& a, const Number& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace

bool is_newer(const QString& latest, const QString& current)
{
    const auto l_parts = numbers_of(latest);
    const auto c_parts = numbers_of(current);
    if (!l_parts || !c_parts)
        return latest != current;
    const size_t common = std::min(l_parts->size(), c_parts->size());
    for (size_t i = 0; i < common; ++i) {
        const int c = compare_numbers((*l_parts)[i], (*c_parts)[i]);
        if (c != 0)
            return c > 0;
    }
    return l_parts->size() > c_parts->size();
}
