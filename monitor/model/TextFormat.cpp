/*
 * Runs printf and strftime with this thread switched to the C locale for the call, and builds a
 * dashed date when a time cannot be converted.
 */
#include "monitor/model/TextFormat.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace kest::monitor {

namespace {

// Switches this thread to the C locale for as long as it lives.
class CLocaleScope {
public:
    CLocaleScope() {
        // Made once and shared by every call; if it cannot be made, no switch happens and the
        // current locale stays.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        m_previous = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
    }
    ~CLocaleScope() {
        if (m_previous != static_cast<locale_t>(0)) uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

}  // namespace

std::string Printf(const char* format, ...) {
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so the copy is kept for a second pass when the text does
    // not fit.
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (needed < 0) {
        va_end(copy);
        return text;
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(needed));
    } else {
        // One more byte for the zero vsnprintf writes, trimmed afterwards: 300 characters resize
        // to 301, then to 300.
        text.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(&text[0], text.size(), format, copy);
        text.resize(static_cast<std::size_t>(needed));
    }
    va_end(copy);
    return text;
}

std::string FormatLocalTime(std::int64_t epochSeconds, const char* format) {
    CLocaleScope cLocale;
    tzset();  // follow TZ as it is now, not as it was at the first call
    const std::time_t when = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    // A time localtime_r cannot convert gives dashes of the format's shape instead of a date.
    if (localtime_r(&when, &local) == nullptr) return DashedDate(format);
    char text[256];
    // strftime returns 0 when the text does not fit in 256 bytes, which gives an empty string.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

std::string DashedDate(const char* format) {
    std::string text;
    for (const char* p = format; *p != '\0'; ++p) {
        // A '%' at the very end has no field after it and is copied as it is.
        if (*p != '%' || p[1] == '\0') {
            text += *p;
            continue;
        }
        // "%d.%m.%Y %H:%M" gives "--.--.---- --:--".
        switch (*++p) {
            case 'Y':
                text += "----";
                break;
            case 'b':
                text += "---";
                break;
            case '%':
                text += '%';
                break;
            default:
                text += "--";
                break;
        }
    }
    return text;
}

}  // namespace kest::monitor
