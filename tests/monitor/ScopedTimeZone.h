// Sets TZ for the lifetime of the object and restores it after, so that local dates in
// reports come out the same on every machine.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace kest::test {

// Central European time with its summer time rule, spelled out so that no time zone
// database is needed.
inline constexpr const char* kReportTestZone = "CET-1CEST,M3.5.0,M10.5.0/3";

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = kReportTestZone) {
        const char* old = std::getenv("TZ");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadOld)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace kest::test
