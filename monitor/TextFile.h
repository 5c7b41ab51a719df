// The few file operations of the result views and the saved files: is a path taken, can it
// be written, and replacing a file so that it is never seen half written.
#pragma once

#include <string>
#include <vector>

#include "base/Expected.h"

namespace kest::monitor {

// True when something (file, directory, device) exists at the path.
bool PathExists(const std::string& path);

// True when the existing path opens for writing (without changing it). A directory, a
// read-only file or a FIFO without a reader does not.
bool CanOpenForWriting(const std::string& path);

// Replaces the file at `path` with `bytes` through a temporary file in the same folder
// (".<name>.tmp-XXXXXX") that is renamed over it once written and synced, so the old file
// stays whole when anything fails and no temporary is left. An existing file keeps its
// permissions; a new one gets read and write for everybody, less the file mask. Through a
// symbolic link the file it points to is replaced and the link stays. A device or FIFO
// that exists is written in place (replacing it would replace the node); a FIFO that
// nobody reads fails at once. A failure says what failed:
// "could not open|create|write <path>: <reason>", with the path as given.
Status ReplaceFile(const std::string& path, const std::string& bytes);

// Writes all bytes to the descriptor, going on after interruptions; false with errno set when
// a write failed.
bool WriteAll(int fd, const std::string& bytes);

// Several files replaced as one. Stage writes each to a temporary file beside its target;
// Commit renames them over their targets only after all were written, and when one rename
// fails the targets already replaced get their old files back. A device or FIFO cannot be taken
// back: Stage writes it in place at once. What was staged and not committed is removed when
// the object goes. Targets, links and permissions as ReplaceFile; errors name the path given.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    Status Stage(const std::string& path, const std::string& bytes);
    Status Commit();

private:
    struct Staged {
        std::string path;       // as given
        std::string file;       // the file behind it
        std::string temporary;  // written, not yet renamed
    };
    std::vector<Staged> m_staged;
};

// An existing path that is neither a regular file nor a directory: a device, FIFO, socket.
bool IsSpecialFile(const std::string& path);

// The file a path names: through a symbolic link the file it points to (also when that
// does not exist yet), else the path itself.
std::string FileBehind(const std::string& path);

}  // namespace kest::monitor
