// Numbers in the page's edit fields and in preset files: parsing and printing
// in the C conventions (decimal point, no grouping) whatever locale the
// toolkit set, and without undefined behaviour for any text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kest::monitor {

// The whole text as a decimal number: optional blanks, optional sign, digits
// with an optional decimal point, optional exponent, optional blanks. Nothing
// else counts as a number: no comma, no hex, no "inf" or "nan". A number too
// large for a double gives +-infinity, one too small 0.
std::optional<double> ParseDecimal(std::string_view text);

// The whole text as a decimal integer (optional blanks and sign), within the
// range of long; anything else is not an integer.
std::optional<long> ParseInteger(std::string_view text);

// The leading integer part, as a person reads "12.5 min": blanks, optional
// sign, digits; the rest is ignored. 0 when there is none; saturates at the
// int range.
int LeadingInteger(std::string_view text);

// The leading decimal number ("22.5 C" gives 22.5); 0 when there is none.
double LeadingDecimal(std::string_view text);

// printf's "%.*f" and "%g" in the C locale.
std::string FormatFixed(double value, int decimals);
std::string FormatGeneral(double value);

}  // namespace kest::monitor
