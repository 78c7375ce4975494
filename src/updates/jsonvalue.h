#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Whether a value read from the server counts as true: null, false, zero, "", [] and {} are
// false, everything else (the text "false" and the text "0" among them) is true.
bool json_truth(const nlohmann::json& value);

// A value as text: a text unchanged, an integer in plain decimal, a fraction in the shortest
// form that reads back the same ("2.0", "1.1", "100.0"), null/true/false as "None"/"True"/
// "False", a list or an object as compact JSON.
QString json_text_form(const nlohmann::json& value);
