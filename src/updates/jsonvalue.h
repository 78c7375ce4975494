#pragma once

#include <QByteArrayView>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A value of the configuration server's answer, held the way the server's maker reads JSON:
// a whole number of any size keeps its digits, a fraction is a double (infinities and NaN
// included), a text is UTF-16 and may hold unpaired surrogates, and an object keeps the last
// value of a repeated key at the place of its first appearance.
class JsonValue
{
public:
    enum class Type { Null, Boolean, Integer, Float, Text, List, Object };
    struct Member;

    JsonValue() = default; // null
    static JsonValue boolean(bool value);
    static JsonValue integer(QString digits); // optional "-", then digits without leading zeros
    static JsonValue fraction(double value);
    static JsonValue text(QString value);
    static JsonValue list(std::vector<JsonValue> items = {});
    static JsonValue object(std::vector<Member> members = {});

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_list() const { return type_ == Type::List; }
    bool is_object() const { return type_ == Type::Object; }

    bool boolean_value() const { return boolean_; }
    double fraction_value() const { return fraction_; }
    // The text of a Text, the digits of an Integer.
    const QString& text_value() const { return text_; }
    const std::vector<JsonValue>& items() const { return items_; }
    const std::vector<Member>& members() const { return members_; }
    // An object's member, or nullptr (also when this is no object).
    const JsonValue* find(QStringView key) const;

private:
    Type type_ = Type::Null;
    bool boolean_ = false;
    double fraction_ = 0;
    QString text_;
    std::vector<JsonValue> items_;
    std::vector<Member> members_;
};

struct JsonValue::Member
{
    QString key;
    JsonValue value;
};

// Reads one JSON text as the server's maker does: strict UTF-8 without a byte-order mark, the
// literals NaN, Infinity and -Infinity, a number too large for a double as an infinity, an
// unpaired surrogate escape as that surrogate, whole numbers of up to 4300 digits. Nothing for
// anything else, for nesting deeper than that reader follows, or for extra data after the value.
std::optional<JsonValue> parse_json_answer(QByteArrayView body);

// Whether a value read from the server counts as true: null, false, zero, "", [] and {} are
// false, everything else (the text "false", the text "0" and NaN among them) is true.
bool json_truth(const JsonValue& value);

// A value as text: a text unchanged, a whole number in plain decimal with its digits as
// written, a fraction in the shortest form that reads back the same ("2.0", "1.1", "100.0",
// "1e+16", "inf", "nan"), null/true/false as "None"/"True"/"False", a list or an object as
// compact JSON.
QString json_text_form(const JsonValue& value);

Q_DECLARE_METATYPE(JsonValue)
