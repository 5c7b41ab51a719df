#include "web/Api.h"

#include <nlohmann/json.hpp>

#include "cli/ArchiveCommands.h"
#include "cli/Export.h"

namespace kest::web {

using ojson = nlohmann::ordered_json;

namespace {
// A stored text that is not UTF-8 (a reader name, a note) must not cost the answer.
std::string Dump(const ojson& j) {
    return j.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n";
}
}  // namespace

std::string RunsJson(const std::vector<archive::RunRow>& rows) {
    ojson list = ojson::array();
    for (const archive::RunRow& r : rows) list.push_back(cli::RunRowJson(r));
    return Dump(list);
}

std::string ReadingJson(const archive::StoredReading& stored) {
    ojson j{{"run", stored.run},
            {"read", stored.readIndex},
            {"reads", stored.readCount},
            {"bench", stored.bench}};
    const ojson read = cli::ReadJson(stored.reading);
    for (const auto& [key, value] : read.items()) j[key] = value;
    return Dump(j);
}

std::string ErrorJson(const std::string& message) { return Dump(ojson{{"error", message}}); }

}  // namespace kest::web
