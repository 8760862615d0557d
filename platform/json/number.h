// The text forms of JSON numbers: how a double is written, and how a number of an answer is
// read and written again.
#pragma once

#include <string>
#include <string_view>

namespace platform::json {

// Whether a number's text is an integer literal (no fraction, no exponent).
bool IsIntegerLiteral(std::string_view literal);

// The double a number's text reads as.
double NumberValue(std::string_view literal);

// Appends a finite number in the shortest form that reads back: plain when 1e-6 <= |x| < 1e21 or
// x is zero, else exponent form (1e+21, 1e-7). The caller rejects NaN and infinities.
void AppendNumber(std::string& out, double value);

// Appends a finite number as the shortest digits that read back, in exponent form (at least two
// exponent digits) when its decimal exponent is below -4 or at least 6, else plain: 1e+06, 1e-05,
// 123456, 0.0001, -0. The form the YAML emitter and the JSONPath printer share.
void AppendGeneralNumber(std::string& out, double value);

// Appends a number of an answer as the tree's number would be written: an integer beyond a
// double's exact range as its digits, anything else as AppendNumber writes its double.
void AppendLiteralNumber(std::string& out, std::string_view literal);

}  // namespace platform::json
