// Maps COM names to devices through KESTLIB_COM<n> for the lifetime of the object, and puts every
// variable it touched back as it was (unset when it was unset).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace kest::test {

class ComMapping {
public:
    // COM1..COM<kGuardedPorts> are what MapAllAway() points away: more than any search or test
    // reaches.
    static constexpr int kGuardedPorts = 20;

    ComMapping() = default;
    // COM<number> to `path`.
    ComMapping(int number, const std::string& path);
    ~ComMapping();
    ComMapping(const ComMapping&) = delete;
    ComMapping& operator=(const ComMapping&) = delete;

    // COM<number> to `path`; a port may be mapped again. An empty path leaves it unmapped.
    void Map(int number, const std::string& path);
    // Any other variable of the mapping (KESTLIB_SERIAL_BY_ID, XDG_CONFIG_HOME), put back alike.
    void SetVariable(const std::string& variable, const std::string& value);
    // COM1..COM<kGuardedPorts> to paths that do not exist, so that no test ever opens a real
    // serial device; a test then maps the ports it uses to its own terminals.
    void MapAllAway();

private:
    std::map<std::string, std::optional<std::string>> m_saved;  // variable -> value before
};

}  // namespace kest::test
