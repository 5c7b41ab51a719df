/*
 * Sets KESTLIB_COM<n> and other environment variables, recording each one's value from before its
 * first change, and restores them all when destroyed.
 */
#include "tests/support/ComMapping.h"

#include <cstdlib>

namespace kest::test {

ComMapping::ComMapping(int number, const std::string& path) { Map(number, path); }

ComMapping::~ComMapping() {
    for (const auto& [variable, before] : m_saved) {
        if (before)
            ::setenv(variable.c_str(), before->c_str(), 1);
        else
            ::unsetenv(variable.c_str());
    }
}

void ComMapping::Map(int number, const std::string& path) {
    SetVariable("KESTLIB_COM" + std::to_string(number), path);
}

void ComMapping::SetVariable(const std::string& variable, const std::string& value) {
    // Only the first change records the value, so mapping COM5 twice still restores what COM5 held
    // before this object.
    if (m_saved.count(variable) == 0) {
        const char* before = std::getenv(variable.c_str());
        m_saved[variable] = before ? std::optional<std::string>(before) : std::nullopt;
    }
    ::setenv(variable.c_str(), value.c_str(), 1);
}

void ComMapping::MapAllAway() {
    for (int n = 1; n <= kGuardedPorts; ++n)
        Map(n, "/nonexistent/kest-test-tty" + std::to_string(n));
}

}  // namespace kest::test
