#include "monitor/SaveFile.h"

#include <sys/stat.h>

#include "monitor/TextFile.h"

namespace kest::monitor {

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Outcome SaveChosenFile(const SessionViews& view, const FileRequest& request, OverwriteQuestion ask,
                       const SaveBytes& bytes) {
    const std::optional<std::string> chosen = view.ChooseFileToSave(request);
    if (!chosen) return Outcome::Cancelled;
    const std::string& path = *chosen;
    const std::string cannotWrite = kCannotWrite + path;
    auto fail = [&] {
        view.questions.ShowError(request.title, cannotWrite);
        return Outcome{Outcome::Failed, cannotWrite};
    };

    const bool existing =
        ask == OverwriteQuestion::ForAnyExistingPath ? PathExists(path) : IsRegularFile(path);
    if (existing) {
        if (!view.questions.AskYesNo(request.title, kOverwriteQuestion + path))
            return Outcome::Cancelled;
        if (!CanOpenForWriting(path)) return fail();
    }
    // A file that could not be created or written in full (a full disk) is reported with
    // the same message: the person must not take a half file for the whole.
    const std::optional<std::string> content = bytes(path, existing);
    if (!content || !ReplaceFile(path, *content)) return fail();
    return Outcome::Completed;
}

}  // namespace kest::monitor
