/*
 * Converts between text and numbers with std::from_chars and std::to_chars, which ignore the
 * locale. ScanDecimal finds the longest decimal prefix of a text and its value, including the
 * direction of an overflow; ParseDecimal demands that prefix cover the whole trimmed text, while
 * LeadingDecimal accepts any prefix. Integers have their own pair: ParseInteger is strict and
 * LeadingInteger reads digits until the first non-digit. The formatters print fixed or general
 * notation and return an empty string when conversion fails.
 */
#include "monitor/FieldText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

namespace kest::monitor {

namespace {

// Only these four characters count as blanks; no locale-dependent classification is involved.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The longest prefix of `text` that is a decimal number (sign, digits, point,
// exponent), and its value. Length 0 when `text` does not start with one.
struct DecimalPrefix {
    std::size_t length = 0;
    double value = 0.0;
};

// The sign is taken here and applied at the end; from_chars receives only the unsigned part, which
// it would refuse with a leading '+'.
DecimalPrefix ScanDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t mantissaStart = i;

    // Where the first significant digit stands relative to the decimal point,
    // so that a value out of the double range can be told too large or too small.
    long leadingPower = 0;
    bool significant = false;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        if (text[i] != '0') significant = true;
        if (significant) ++leadingPower;
        ++digits;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            if (!significant) {
                if (text[i] != '0')
                    significant = true;
                else
                    --leadingPower;
            }
            ++digits;
            ++i;
        }
    }
    // With no digit on either side of the point ("", "-", ".", "e5") there is no number; ".5" and
    // "5." do count.
    if (digits == 0) return {};
    std::size_t end = i;

    long exponent = 0;
    // An exponent joins the prefix only when digits follow the 'e' and its optional sign: in "12e"
    // or "12e+x" the prefix stays "12".
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            negativeExponent = text[j++] == '-';
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) {
                // Digits past this size still belong to the prefix but no longer grow the value,
                // so the long cannot overflow.
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
                ++j;
            }
            if (negativeExponent) exponent = -exponent;
            end = j;
        }
    }

    DecimalPrefix result;
    result.length = end;
    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + end;
    double magnitude = 0.0;
    const auto [ptr, error] = std::from_chars(first, last, magnitude, std::chars_format::general);
    // When from_chars reports the value out of range, the decimal position of the first
    // significant digit decides: "1e400" gives 1 + 400 > 0 and becomes infinity, while
    // "0.001e-400" gives -2 - 400 and becomes 0.
    if (error == std::errc::result_out_of_range) {
        magnitude = significant && leadingPower + exponent > 0
                        ? std::numeric_limits<double>::infinity()
                        : 0.0;
    } else if (error != std::errc() || ptr != last) {
        // Any other disagreement between the scan and from_chars is treated as no number.
        return {};
    }
    result.value = negative ? -magnitude : magnitude;
    return result;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
    text = Trim(text);
    const DecimalPrefix prefix = ScanDecimal(text);
    // The trimmed text must be the number alone: "  -3.5e1 " gives -35, while "12 C" gives
    // nothing.
    if (prefix.length == 0 || prefix.length != text.size()) return std::nullopt;
    return prefix.value;
}

std::optional<long> ParseInteger(std::string_view text) {
    text = Trim(text);
    // A leading '+' is removed because from_chars refuses it; "+-5" is rejected here, since
    // from_chars would otherwise accept the remaining "-5".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    long value = 0;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond long's range comes back from from_chars as out of range, so it is not an
    // integer.
    if (error != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

int LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Accumulation stops once the value exceeds INT_MAX + 1, which keeps the long long far
        // from overflow; INT_MAX + 1 itself is kept so that a negative text can still reach
        // INT_MIN exactly.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
        ++i;
    }
    // "12.5 min" gives 12; a lone "-" or a text without digits gives 0.
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double LeadingDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return ScanDecimal(text.substr(i)).value;
}

std::string FormatFixed(double value, int decimals) {
    // Room for the widest double in fixed notation (309 digits) and the decimals.
    char buffer[512];
    // Decimals are kept between 0 and 100 so that the longest fixed result (309 integer digits, a
    // sign, a point and 100 decimals) fits the buffer.
    if (decimals < 0) decimals = 0;
    if (decimals > 100) decimals = 100;
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

// General notation with six significant digits, as "%g" prints it: trailing zeros are dropped, and
// scientific notation is used for very large or very small magnitudes.
std::string FormatGeneral(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc()) return {};
    return std::string(buffer, result.ptr);
}

}  // namespace kest::monitor
