/*
 * Text helpers for the web pages: HTML escaping, percent-encoding and query strings, "YYYY-MM-DD"
 * days turned into local midnights and back, the runs-list filter parsed from raw form values, and
 * SVG with its style attributes rewritten. ParseRunsQuery builds on ParseDay and LocalMidnight and
 * stores the date filter as a half-open span, from the first day's midnight up to the midnight
 * after the last day. InlineSvg walks the tags one at a time: FindAttribute locates a style
 * attribute, and PresentationAttributes unescapes it with XmlUnescape, splits the declarations and
 * writes each value back through HtmlEscape.
 */
#include "web/Html.h"

#include <cstdlib>
#include <ctime>

#include "web/Pages.h"

namespace kest::web {

// Both kinds of quote are escaped, so the result can go inside an attribute quoted either way.
// Bytes of 128 and above are copied unchanged, which keeps UTF-8 sequences whole. The reserve adds
// an eighth of the size for the longer entities.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            // A NUL is no character a page may hold; the parser would drop or replace it.
            case '\0':
                // The three UTF-8 bytes of U+FFFD, the replacement character.
                out += "\xEF\xBF\xBD";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Every byte that is not unreserved becomes %XY in upper-case hex: a space gives %20, and a
// two-byte UTF-8 letter gives two escapes. The cast to unsigned char keeps high bytes positive, so
// u >> 4 and u & 15 both index kHex within 0 to 15.
std::string UrlEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                                (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' ||
                                u == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Pairs with empty values are skipped, so blank filters leave no "name=" behind. {uid "ab"},
// {bench ""}, {page "2"} give "uid=ab&page=2". Names are encoded as well as values.
std::string QueryString(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (value.empty()) continue;
        if (!out.empty()) out += '&';
        out += UrlEncode(name) + "=" + UrlEncode(value);
    }
    return out;
}

namespace {

// tm_isdst = -1 lets mktime decide whether daylight saving applies on that day. mktime also
// normalises fields that are out of range, which ParseRunsQuery relies on when it passes day + 1.
// A result of -1 is mktime's failure value.
std::optional<std::int64_t> LocalMidnight(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;  // whatever the day's offset is
    const std::time_t seconds = std::mktime(&t);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

struct Day {
    int year = 0, month = 0, day = 0;
};

// Accepts exactly ten characters with dashes at positions 4 and 7 and only digits elsewhere, so
// "2024-2-09" and signed numbers fail. The year must be at least 1970, and the day must exist in
// its month: "2024-02-29" passes, "2023-02-29" fails.
std::optional<Day> ParseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    const int last = kDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
    if (*day > last) return std::nullopt;
    return Day{*year, *month, *day};
}

}  // namespace

std::optional<std::int64_t> LocalDayStart(std::string_view day) {
    const std::optional<Day> d = ParseDay(day);
    if (!d) return std::nullopt;
    return LocalMidnight(d->year, d->month, d->day);
}

// Gives an empty string when the seconds cannot be converted to a local date.
std::string LocalDay(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[16] = {};
    if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0)
        return {};
    return text;
}

// Each bad field is dropped on its own and never fails the query. The uid is kept only when it has
// at most 16 hex digits; an empty uid passes and stays empty. The bench is kept up to 256 bytes. A
// from or to that is not a real day leaves that bound unset.
RunsQuery ParseRunsQuery(std::string_view uid, std::string_view bench, std::string_view from,
                         std::string_view to, std::string_view page) {
    RunsQuery query;
    bool hex = uid.size() <= 16;
    for (const char c : uid)
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (hex) query.uid = std::string(uid);
    if (bench.size() <= 256) query.bench = std::string(bench);
    query.from = LocalDayStart(from);
    // The form names the last day it wants; the filter ends where the day after begins.
    if (const std::optional<Day> d = ParseDay(to))
        query.to = LocalMidnight(d->year, d->month, d->day + 1);
    int number = 0;
    // At most nine digits, so the number stays below 1,000,000,000 and cannot overflow an int.
    bool digits = !page.empty() && page.size() <= 9;
    for (const char c : page) {
        digits = digits && c >= '0' && c <= '9';
        // Once a non-digit is seen, digits stays false and the page falls back to 1; "0" also
        // becomes 1.
        if (digits) number = number * 10 + (c - '0');
    }
    query.page = digits && number >= 1 ? number : 1;
    return query;
}

namespace {

// The value of attribute `name` in the tag text `tag`, and where the attribute starts.
bool FindAttribute(std::string_view tag, std::string_view name, std::size_t& start,
                   std::size_t& end, std::string_view& value) {
    // The needle starts with a space and ends with `="`, so " data-style=" does not match. Only
    // the first occurrence counts: the loop returns on its first pass. A value with no closing
    // quote counts as not found. start points at the leading space and end just past the closing
    // quote, so cutting [start, end) removes the whole attribute.
    std::size_t at = 0;
    const std::string needle = " " + std::string(name) + "=\"";
    while ((at = tag.find(needle, at)) != std::string_view::npos) {
        const std::size_t open = at + needle.size();
        const std::size_t close = tag.find('"', open);
        if (close == std::string_view::npos) return false;
        start = at;
        end = close + 1;
        value = tag.substr(open, close - open);
        return true;
    }
    return false;
}

// Only spaces and newlines are trimmed.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

// An attribute's value as the text it stands for: the XML entities of markup characters and
// character references below 128 decoded; anything else stays as written.
std::string XmlUnescape(std::string_view text) {
    // The named entities are tried first. A numeric reference needs its semicolon within 8
    // characters of the '&', digits that strtol consumes completely, and a code from 1 to 127:
    // "&#x41;" gives 'A', while "&#0;", "&#233;" and "&#x;" stay as written.
    static const std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& [entity, c] : kNamed) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
            const std::size_t semicolon = text.find(';', i);
            if (!decoded && text.substr(i, 2) == "&#" && semicolon != std::string_view::npos &&
                semicolon - i <= 8) {
                const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
                const std::string digits(
                    text.substr(i + (hex ? 3 : 2), semicolon - i - (hex ? 3 : 2)));
                char* end = nullptr;
                const long code =
                    digits.empty() ? -1 : std::strtol(digits.c_str(), &end, hex ? 16 : 10);
                if (end && *end == '\0' && code > 0 && code < 128) {
                    out += static_cast<char>(code);
                    i = semicolon + 1;
                    decoded = true;
                }
            }
        }
        // Anything not decoded, including a lone '&', is copied one character at a time.
        if (!decoded) out += text[i++];
    }
    return out;
}

// `fill:none;stroke-width:2` as ` fill="none" stroke-width="2"`.
std::string PresentationAttributes(std::string_view escapedStyle) {
    const std::string text = XmlUnescape(escapedStyle);
    std::string_view style = text;
    std::string out;
    while (!style.empty()) {
        const std::size_t semicolon = style.find(';');
        const std::string_view declaration = style.substr(0, semicolon);
        // With no semicolon left, the rest becomes empty and the loop ends after this declaration.
        style =
            semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trimmed(declaration.substr(0, colon));
        const std::string_view value = Trimmed(declaration.substr(colon + 1));
        bool plainName = !name.empty();
        for (const char c : name) plainName = plainName && ((c >= 'a' && c <= 'z') || c == '-');
        if (!plainName) continue;
        out += " " + std::string(name) + "=\"" + HtmlEscape(value) + "\"";
    }
    return out;
}

}  // namespace

// Drops a leading XML declaration (an unterminated one drops everything), then any leading CR or
// LF. Text between tags is copied as it is. Each tag runs from '<' to the next '>', and only its
// first style attribute is rewritten; a tag that is never closed is copied verbatim.
std::string InlineSvg(std::string_view svg) {
    if (svg.rfind("<?xml", 0) == 0) {
        const std::size_t end = svg.find("?>");
        svg.remove_prefix(end == std::string_view::npos ? svg.size() : end + 2);
    }
    while (!svg.empty() && (svg.front() == '\n' || svg.front() == '\r')) svg.remove_prefix(1);
    std::string out;
    out.reserve(svg.size());
    std::size_t pos = 0;
    while (pos < svg.size()) {
        const std::size_t open = svg.find('<', pos);
        if (open == std::string_view::npos) {
            out.append(svg.substr(pos));
            break;
        }
        out.append(svg.substr(pos, open - pos));
        const std::size_t close = svg.find('>', open);
        if (close == std::string_view::npos) {
            out.append(svg.substr(open));
            break;
        }
        std::string_view tag = svg.substr(open, close + 1 - open);
        std::size_t start = 0, end = 0;
        std::string_view style;
        if (FindAttribute(tag, "style", start, end, style)) {
            out.append(tag.substr(0, start));
            out += PresentationAttributes(style);
            out.append(tag.substr(end));
        } else {
            out.append(tag);
        }
        pos = close + 1;
    }
    return out;
}

}  // namespace kest::web
