/*
 * Reads a server answer into a JsonValue tree and turns values back into text. parse_json_answer
 * decodes the bytes as strict UTF-8 and hands them to Reader, a recursive-descent parser. Reader
 * keeps whole numbers as their digit text and other numbers as doubles, and it keeps object
 * members in first-seen order with duplicate keys merged. json_truth and json_text_form then give
 * a value's truth and text forms; the latter uses float_text for doubles and append_compact for
 * lists and objects.
 */
#include "updates/jsonvalue.h"

#include <QHash>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/utf8text.h"

namespace {

// About as deep as the maker's reader follows before its recursion limit stops it.
constexpr int kMaxDepth = 990;
// The maker's reader refuses whole numbers written with more digits than this.
constexpr qsizetype kMaxIntegerDigits = 4300;

bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether a number that a double cannot hold is too large (else it is too small): the decimal
// exponent of its first non-zero digit decides.
bool overflows(const std::string& number)
{
    // Works on the text alone. The exponent is read with its value capped at 1000000000 so the
    // accumulation cannot overflow, and position tracks the power of ten of each mantissa digit.
    // For "1e400" the first digit sits at 0 + 400, so it overflows. For "0.001e-400" the 1 sits at
    // -3 - 400, so it is too small. A mantissa of only zeros answers false.
    const size_t e = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        size_t i = e + 1;
        const bool negative = number[i] == '-';
        if (number[i] == '+' || number[i] == '-')
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    const size_t point = mantissa.find('.');
    const size_t int_end = point == std::string::npos ? mantissa.size() : point;
    const size_t int_start = mantissa[0] == '-' ? 1 : 0;
    long long position = static_cast<long long>(int_end - int_start) - 1; // of the current digit
    for (size_t i = int_start; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.')
            continue;
        if (mantissa[i] != '0')
            return position + exponent >= 0;
        --position;
    }
    return false;
}

// from_chars leaves value untouched on out_of_range, so that case is replaced by infinity or zero
// according to overflows, with the sign taken from the text. An underflowing negative number
// becomes -0.0.
double to_double(const std::string& number)
{
    double value = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        const bool negative = number[0] == '-';
        value = overflows(number) ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative)
            value = -value;
    }
    return value;
}

// Parses a UTF-16 view by index, and pos_ only moves forward. Every parse method returns nullopt
// on the first error, and each caller passes that nullopt up, so one error fails the whole
// document.
class Reader
{
public:
    explicit Reader(QStringView text) : s_(text) {}

    std::optional<JsonValue> document()
    {
        // Only space, tab, line feed and carriage return may surround the value; anything else
        // left after it rejects the document.
        skip_white_space();
        std::optional<JsonValue> v = value(0);
        if (!v)
            return std::nullopt;
        skip_white_space();
        if (pos_ != s_.size())
            return std::nullopt;
        return v;
    }

private:
    bool at(char16_t c) const { return pos_ < s_.size() && s_[pos_] == c; }

    // Advances only on a full match, so "nul" or "tru" leave pos_ where it was and the caller
    // fails.
    bool word(const char* w)
    {
        const QLatin1String l(w);
        if (!s_.sliced(pos_).startsWith(l))
            return false;
        pos_ += l.size();
        return true;
    }

    void skip_white_space()
    {
        while (pos_ < s_.size()) {
            const char16_t c = s_[pos_].unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++pos_;
        }
    }

    std::optional<JsonValue> value(int depth)
    {
        // Depth grows only when entering a list or object. Beyond standard JSON, the bare words
        // NaN, Infinity and -Infinity are accepted as doubles. A character that starts no value
        // reaches number(), which rejects it.
        if (pos_ >= s_.size())
            return std::nullopt;
        switch (s_[pos_].unicode()) {
        case '"': {
            std::optional<QString> t = string();
            if (!t)
                return std::nullopt;
            return JsonValue::text(std::move(*t));
        }
        case '{':
            return object(depth + 1);
        case '[':
            return list(depth + 1);
        case 'n':
            return word("null") ? std::optional(JsonValue()) : std::nullopt;
        case 't':
            return word("true") ? std::optional(JsonValue::boolean(true)) : std::nullopt;
        case 'f':
            return word("false") ? std::optional(JsonValue::boolean(false)) : std::nullopt;
        case 'N':
            return word("NaN") ? std::optional(JsonValue::fraction(std::numeric_limits<double>::quiet_NaN()))
                               : std::nullopt;
        case 'I':
            return word("Infinity") ? std::optional(JsonValue::fraction(std::numeric_limits<double>::infinity()))
                                    : std::nullopt;
        case '-':
            if (word("-Infinity"))
                return JsonValue::fraction(-std::numeric_limits<double>::infinity());
            return number();
        default:
            return number();
        }
    }

    std::optional<JsonValue> number()
    {
        // Leading zeros are not consumed: "01" reads as 0 and leaves "1" behind, which the
        // enclosing list, object or document then rejects. A "." or "e" with no digits after it is
        // likewise left unread.
        const qsizetype start = pos_;
        if (at('-'))
            ++pos_;
        if (pos_ < s_.size() && s_[pos_] >= QLatin1Char('1') && s_[pos_] <= QLatin1Char('9')) {
            while (pos_ < s_.size() && is_digit(s_[pos_]))
                ++pos_;
        } else if (at('0')) {
            ++pos_;
        } else {
            return std::nullopt;
        }
        bool fraction = false;
        if (at('.') && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) {
            fraction = true;
            pos_ += 2;
            while (pos_ < s_.size() && is_digit(s_[pos_]))
                ++pos_;
        }
        if (at('e') || at('E')) {
            qsizetype j = pos_ + 1;
            if (j < s_.size() && (s_[j] == QLatin1Char('+') || s_[j] == QLatin1Char('-')))
                ++j;
            if (j < s_.size() && is_digit(s_[j])) {
                fraction = true;
                pos_ = j;
                while (pos_ < s_.size() && is_digit(s_[pos_]))
                    ++pos_;
            }
        }
        const QStringView token = s_.sliced(start, pos_ - start);
        // Any fraction or exponent makes a double: "1e2" gives 100.0, while "12" stays the integer
        // text "12". The digit limit does not count the sign.
        if (!fraction) {
            const qsizetype digits = token.size() - (token.startsWith(QLatin1Char('-')) ? 1 : 0);
            if (digits > kMaxIntegerDigits)
                return std::nullopt;
            // -0 is the whole number 0.
            return JsonValue::integer(token == QLatin1String("-0") ? QStringLiteral("0") : token.toString());
        }
        return JsonValue::fraction(to_double(token.toLatin1().toStdString()));
    }

    // Four hexadecimal digits at the current position, or -1.
    int code_unit_at(qsizetype at) const
    {
        // For "0041" the result is 65. Fewer than four characters left, or any character that is
        // not a hex digit, gives -1.
        if (at + 4 > s_.size())
            return -1;
        int v = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            const int h = hex_digit_value(s_[i].unicode());
            if (h < 0)
                return -1;
            v = v * 16 + h;
        }
        return v;
    }

    std::optional<QString> string()
    {
        ++pos_; // the opening quote
        QString out;
        for (;;) {
            // Copies each run of ordinary characters in one piece rather than one at a time. A run
            // stops at a quote, a backslash or a character below 0x20.
            qsizetype run = pos_;
            while (run < s_.size() && s_[run] != QLatin1Char('"') && s_[run] != QLatin1Char('\\') && s_[run].unicode() >= 0x20)
                ++run;
            out += s_.sliced(pos_, run - pos_);
            pos_ = run;
            if (pos_ >= s_.size() || s_[pos_].unicode() < 0x20)
                return std::nullopt; // unterminated, or a control character
            if (s_[pos_] == QLatin1Char('"')) {
                ++pos_;
                return out;
            }
            if (pos_ + 1 >= s_.size())
                return std::nullopt;
            const char16_t e = s_[pos_ + 1].unicode();
            pos_ += 2;
            switch (e) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                const int unit = code_unit_at(pos_);
                if (unit < 0)
                    return std::nullopt;
                pos_ += 4;
                out += QChar(char16_t(unit));
                // A high surrogate joins a low one escaped right after it; alone, it stays as it is.
                if (QChar::isHighSurrogate(char32_t(unit)) && s_.sliced(pos_).startsWith(QLatin1String("\\u"))) {
                    // When the next escape is not a low surrogate, pos_ stays before it, and the
                    // loop then reads it as an escape of its own.
                    const int low = code_unit_at(pos_ + 2);
                    if (low >= 0 && QChar::isLowSurrogate(char32_t(low))) {
                        out += QChar(char16_t(low));
                        pos_ += 6;
                    }
                }
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }

    std::optional<JsonValue> list(int depth)
    {
        // The depth check comes before the bracket is consumed. After a comma, value() is called
        // directly, so a trailing comma as in "[1,]" fails when the "]" reaches number().
        if (depth > kMaxDepth)
            return std::nullopt;
        ++pos_;
        std::vector<JsonValue> items;
        skip_white_space();
        if (at(']')) {
            ++pos_;
            return JsonValue::list(std::move(items));
        }
        for (;;) {
            std::optional<JsonValue> v = value(depth);
            if (!v)
                return std::nullopt;
            items.push_back(std::move(*v));
            skip_white_space();
            if (at(']')) {
                ++pos_;
                return JsonValue::list(std::move(items));
            }
            if (!at(','))
                return std::nullopt;
            ++pos_;
            skip_white_space();
        }
    }

    std::optional<JsonValue> object(int depth)
    {
        if (depth > kMaxDepth)
            return std::nullopt;
        ++pos_;
        std::vector<JsonValue::Member> members;
        // index maps each key to its slot in members, so a repeated key is found without scanning:
        // {"a":1,"b":2,"a":3} gives a:3 then b:2.
        QHash<QString, size_t> index;
        skip_white_space();
        if (at('}')) {
            ++pos_;
            return JsonValue::object(std::move(members));
        }
        for (;;) {
            // Keys must be quoted strings; a bare word, or a "}" right after a comma, is refused
            // here.
            if (!at('"'))
                return std::nullopt;
            std::optional<QString> key = string();
            if (!key)
                return std::nullopt;
            skip_white_space();
            if (!at(':'))
                return std::nullopt;
            ++pos_;
            skip_white_space();
            std::optional<JsonValue> v = value(depth);
            if (!v)
                return std::nullopt;
            // A repeated key keeps its first place and takes the last value.
            const auto seen = index.constFind(*key);
            if (seen != index.constEnd()) {
                members[*seen].value = std::move(*v);
            } else {
                index.insert(*key, members.size());
                members.push_back({std::move(*key), std::move(*v)});
            }
            skip_white_space();
            if (at('}')) {
                ++pos_;
                return JsonValue::object(std::move(members));
            }
            if (!at(','))
                return std::nullopt;
            ++pos_;
            skip_white_space();
        }
    }

    QStringView s_;
    qsizetype pos_ = 0;
};

// Shortest round-trip digits, laid out the way the server's maker writes numbers: plain
// notation with ".0" for moderate exponents, "1e+16" / "1e-05" beyond them.
QString float_text(double value)
{
    // nan and the infinities get fixed words. Any other value takes the scientific form from
    // to_chars, the shortest that reads back to the same double, which is split into a sign, a
    // digit string and a decimal exponent and then laid out.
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
    // Exponents from -4 to 15 give plain notation: 0.5 (5e-01) gives "0.5", 100.0 (1e+02) pads to
    // "100.0", and 123.45 splits into "123.45". Others keep one digit before the point and an
    // exponent of at least two digits: 1e16 gives "1e+16", and 0.00001 gives "1e-05".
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

// Escapes per UTF-16 unit. Characters at or above 0x20, other than the quote and the backslash,
// are copied unescaped; this includes every non-ASCII character.
void append_quoted(QString& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[c.unicode() >> 4]);
                out += QLatin1Char(hex[c.unicode() & 0xf]);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

// Compact JSON, numbers in their text form.
void append_compact(QString& out, const JsonValue& value)
{
    // Writes no whitespace and keeps member order. {"a":[1,2.0]} comes out as {"a":[1,2.0]}
    // because floats go through float_text, and a NaN inside becomes the bare word nan.
    switch (value.type()) {
    case JsonValue::Type::Null: out += QLatin1String("null"); return;
    case JsonValue::Type::Boolean: out += value.boolean_value() ? QLatin1String("true") : QLatin1String("false"); return;
    case JsonValue::Type::Integer: out += value.text_value(); return;
    case JsonValue::Type::Float: out += float_text(value.fraction_value()); return;
    case JsonValue::Type::Text: append_quoted(out, value.text_value()); return;
    case JsonValue::Type::List:
        out += QLatin1Char('[');
        for (size_t i = 0; i < value.items().size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            append_compact(out, value.items()[i]);
        }
        out += QLatin1Char(']');
        return;
    case JsonValue::Type::Object:
        out += QLatin1Char('{');
        for (size_t i = 0; i < value.members().size(); ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            append_quoted(out, value.members()[i].key);
            out += QLatin1Char(':');
            append_compact(out, value.members()[i].value);
        }
        out += QLatin1Char('}');
        return;
    }
}

} // namespace

// Each factory starts from a default JsonValue and fills only the type tag and the one field that
// kind uses.
JsonValue JsonValue::boolean(bool value)
{
    JsonValue v;
    v.type_ = Type::Boolean;
    v.boolean_ = value;
    return v;
}

// The number stays as its digit text, so integers beyond any machine type keep all their digits.
JsonValue JsonValue::integer(QString digits)
{
    JsonValue v;
    v.type_ = Type::Integer;
    v.text_ = std::move(digits);
    return v;
}

JsonValue JsonValue::fraction(double value)
{
    JsonValue v;
    v.type_ = Type::Float;
    v.fraction_ = value;
    return v;
}

JsonValue JsonValue::text(QString value)
{
    JsonValue v;
    v.type_ = Type::Text;
    v.text_ = std::move(value);
    return v;
}

JsonValue JsonValue::list(std::vector<JsonValue> items)
{
    JsonValue v;
    v.type_ = Type::List;
    v.items_ = std::move(items);
    return v;
}

JsonValue JsonValue::object(std::vector<Member> members)
{
    JsonValue v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// Linear search that returns the first matching key. A value built by any factory other than
// object() has no members, so the result for it is nullptr.
const JsonValue* JsonValue::find(QStringView key) const
{
    for (const Member& m : members_)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

std::optional<JsonValue> parse_json_answer(QByteArrayView body)
{
    // Yields nothing when strict_utf8_text gives nothing, or when the reader stops at an error or
    // leaves text over.
    const std::optional<QString> text = strict_utf8_text(body);
    // The reader refuses a byte-order mark before the value.
    if (!text || text->startsWith(QChar(0xFEFF)))
        return std::nullopt;
    return Reader(*text).document();
}

bool json_truth(const JsonValue& value)
{
    // Truth follows the kind of value. The integer "0" is false, and since the reader stores "-0"
    // as "0", that is false too. A NaN double is true because it does not equal 0.
    switch (value.type()) {
    case JsonValue::Type::Null: return false;
    case JsonValue::Type::Boolean: return value.boolean_value();
    case JsonValue::Type::Integer: return value.text_value() != QLatin1String("0");
    case JsonValue::Type::Float: return value.fraction_value() != 0.0;
    case JsonValue::Type::Text: return !value.text_value().isEmpty();
    case JsonValue::Type::List: return !value.items().empty();
    case JsonValue::Type::Object: return !value.members().empty();
    }
    return false;
}

QString json_text_form(const JsonValue& value)
{
    // Text and integers give their stored text without quotes, and null and booleans give "None",
    // "True" and "False". A double goes through float_text, so 3.0 gives "3.0". Lists and objects
    // give compact JSON, such as [1,"a"].
    switch (value.type()) {
    case JsonValue::Type::Text:
    case JsonValue::Type::Integer: return value.text_value();
    case JsonValue::Type::Float: return float_text(value.fraction_value());
    case JsonValue::Type::Null: return QStringLiteral("None");
    case JsonValue::Type::Boolean: return value.boolean_value() ? QStringLiteral("True") : QStringLiteral("False");
    case JsonValue::Type::List:
    case JsonValue::Type::Object: break;
    }
    QString out;
    append_compact(out, value);
    return out;
}
