/*
 * Writes files so that a reader sees either the old or the new content. Stage resolves a link to
 * the file behind it, then writes the bytes to a mkstemp temporary in that file's folder, using
 * the old permissions or 0666 less the umask. It syncs that temporary and records it. Commit
 * hard-links each existing target to an aside name, renames the temporary over it, and on failure
 * puts back in reverse order what it already replaced. Special files skip all this and are written
 * in place during Stage.
 */
#include "monitor/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kest::monitor {

bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool CanOpenForWriting(const std::string& path) {
    // O_NONBLOCK: a FIFO without a reader fails at once instead of blocking the window.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A partial write advances done, e.g. 40 of 100 bytes sets done to 40 and the next call
        // writes the remaining 60 from offset 40.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

Unexpected<std::string> Failed(const char* what, const std::string& path, int code) {
    return Failure(std::string("could not ") + what + " " + path + ": " + std::strerror(code));
}

Status WriteInPlace(const std::string& path, const std::string& bytes) {
    // Non-blocking open: a FIFO that nobody reads fails at once instead of hanging.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed("open", path, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored once the open has succeeded, so the write waits for a slow reader
    // instead of failing on a full pipe.
    bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && WriteAll(fd, bytes);
    // errno is saved before close can overwrite it, so the message names the first failure.
    const int code = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) return Failed("write", path, code);
    return {};
}

}  // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    // A path that does not exist is not special, so Stage takes the temporary-file route for it.
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string FileBehind(const std::string& path) {
    struct stat link {};
    // lstat looks at the link itself; a path that is not a link, or that lstat cannot read, comes
    // back unchanged.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    // A link to a file not there yet: the file is made where the link points.
    std::error_code failed;
    std::filesystem::path target = std::filesystem::read_symlink(path, failed);
    if (failed) return path;
    // A relative target is taken from the link's folder, e.g. link "a/b" pointing to "c" gives
    // "a/c".
    if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
    return target.string();
}

FileReplacement::~FileReplacement() {
    for (const Staged& staged : m_staged) ::unlink(staged.temporary.c_str());
}

Status FileReplacement::Stage(const std::string& path, const std::string& bytes) {
    if (IsSpecialFile(path)) return WriteInPlace(path, bytes);
    Staged staged;
    staged.path = path;
    staged.file = FileBehind(path);
    const std::size_t slash = staged.file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : staged.file.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? staged.file : staged.file.substr(slash + 1);
    // E.g. "/d/log.txt" gives "/d/.log.txt.tmp-XXXXXX"; mkstemp replaces the Xs in this buffer, so
    // the string holds the real name afterwards.
    staged.temporary = folder + "." + name + ".tmp-XXXXXX";
    const int fd = ::mkstemp(staged.temporary.data());
    // The person named the file, not our temporary: messages name theirs.
    if (fd < 0) return Failed("create", path, errno);

    bool ok;
    struct stat existing {};
    if (::stat(staged.file.c_str(), &existing) == 0) {
        // mkstemp creates the file as 0600, so the existing file's mode bits, including setuid,
        // setgid and sticky, are copied explicitly.
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put straight back; a
        // mask of 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd, 0666 & ~mask) == 0;
    }
    // fsync before the rename ensures the data is on disk before the target's name points at it.
    ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int code = errno;
    // A failing close is reported only when nothing failed earlier, so the first error code is
    // kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(staged.temporary.c_str());
        return Failed("write", path, code);
    }
    // Only a fully written temporary is recorded; the destructor removes it if Commit never runs.
    m_staged.push_back(std::move(staged));
    return {};
}

namespace {

// A name beside `file` for its old version while the new one goes in.
std::string AsideName(const std::string& file, int attempt) {
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // E.g. "/d/f" with process 42 and attempt 3 gives "/d/.f.old-42-3".
    return folder + "." + name + ".old-" + std::to_string(::getpid()) + "-" +
           std::to_string(attempt);
}

}  // namespace

Status FileReplacement::Commit() {
    struct Done {
        const Staged* staged;
        std::string aside;  // the old file, kept until all are in place; empty: there was none
    };
    std::vector<Done> done;
    auto rollBack = [&] {
        // Undone newest first: a target that had no old file is removed, and one with an aside
        // gets its old file renamed back over the new one.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (it->aside.empty())
                ::unlink(it->staged->file.c_str());
            else
                ::rename(it->aside.c_str(), it->staged->file.c_str());
        }
    };
    for (const Staged& staged : m_staged) {
        Done step{&staged, {}};
        struct stat old {};
        if (::lstat(staged.file.c_str(), &old) == 0) {
            // A second name for the old file keeps it whole (and the target never missing)
            // until every new file is in place.
            for (int attempt = 0; step.aside.empty() && attempt < 100; ++attempt) {
                const std::string aside = AsideName(staged.file, attempt);
                if (::link(staged.file.c_str(), aside.c_str()) == 0)
                    step.aside = aside;
                else if (errno != EEXIST)
                    break;
            }
            // Without an aside the old file could not be restored, so nothing more is replaced.
            if (step.aside.empty()) {
                const int code = errno;
                rollBack();
                return Failed("replace", staged.path, code);
            }
        }
        if (::rename(staged.temporary.c_str(), staged.file.c_str()) != 0) {
            const int code = errno;
            // A failed rename leaves this target untouched, so its aside is only removed; the step
            // is not in done.
            if (!step.aside.empty()) ::unlink(step.aside.c_str());
            rollBack();
            return Failed("write", staged.path, code);
        }
        done.push_back(std::move(step));
    }
    // Asides are dropped only after every rename succeeded.
    for (const Done& step : done)
        if (!step.aside.empty()) ::unlink(step.aside.c_str());
    // Committed temporaries no longer exist under their names, so the destructor is given nothing
    // to unlink.
    m_staged.clear();
    return {};
}

Status ReplaceFile(const std::string& path, const std::string& bytes) {
    FileReplacement replacement;
    if (Status staged = replacement.Stage(path, bytes); !staged) return staged;
    return replacement.Commit();
}

}  // namespace kest::monitor
