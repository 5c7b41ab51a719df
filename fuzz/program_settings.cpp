// Feeds arbitrary bytes as the window program's settings file through its reading, and the
// archive location read from it through what the window does with it: the archive setting it
// names, the check for a password, and the name shown for it.
//
// Checked on every input: the settings written and read again are the same (for a location that
// does not end in CR, which the reading takes for a CR LF line end); a location holding a
// password names a PostgreSQL archive.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/ProgramSettings.h"
#include "archive/Archive.h"
#include "archive/Secrets.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kest::ui::ProgramSettings settings = kest::ui::ParseProgramSettings(text);
    const std::optional<std::string>& location = settings.archiveLocation;

    if (!location || location->empty() || location->back() != '\r') {
        const kest::ui::ProgramSettings again =
            kest::ui::ParseProgramSettings(kest::ui::ProgramSettingsText(settings));
        Check(again.archiveOn == settings.archiveOn && again.archiveLocation == location);
    }

    const kest::archive::ArchiveSettings archive = kest::ui::WindowArchiveSettings(settings);
    kest::archive::DisplayName(archive);
    if (location && kest::archive::HoldsPassword(*location))
        Check(kest::archive::ParseArchiveSetting(*location).kind ==
              kest::archive::ArchiveKind::Postgres);
    return 0;
}
