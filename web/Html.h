// Small pieces the pages are built from: query strings, the days of the date filter, and the
// renderer's SVG made fit to stand inside a page whose policy forbids style attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kest::web {

// Percent-encoding of a query value: everything but unreserved characters.
std::string UrlEncode(std::string_view text);

// "a=1&b=x%20y" of the pairs whose value is not empty, in the order given.
std::string QueryString(const std::vector<std::pair<std::string, std::string>>& pairs);

// Local midnight of a "YYYY-MM-DD" day, in seconds since 1970; none for any other text or a
// day that does not exist.
std::optional<std::int64_t> LocalDayStart(std::string_view day);

// The local day holding `seconds`, as "YYYY-MM-DD".
std::string LocalDay(std::int64_t seconds);

// A picture file of render::PlotPicture as an element inside HTML: without the XML
// declaration, and with each style attribute turned into the presentation attributes it
// holds (the page's Content-Security-Policy drops style attributes; presentation attributes
// draw the same). Attribute values are escaped again on the way.
std::string InlineSvg(std::string_view svg);

}  // namespace kest::web
