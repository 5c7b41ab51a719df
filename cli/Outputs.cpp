#include "cli/Outputs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "monitor/TextFile.h"

namespace kest::cli {

namespace {

constexpr int kBadArguments = 2;
constexpr int kOutputError = 5;

std::string FolderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

std::string NameOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The kernel's own files: writing there changes the system, never saves a result.
bool OnKernelFileSystem(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return false;
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

// What identifies the file a path writes: device and inode of one that exists, else its
// folder's real path and its name.
std::string Identity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return "@" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    const std::string file = monitor::FileBehind(path);
    char* real = ::realpath(FolderOf(file).c_str(), nullptr);
    if (real == nullptr) return file;
    std::string identity = std::string(real) + "/" + NameOf(file);
    std::free(real);
    return identity;
}

// Whether the mode of an existing file lets this user write it: the owner's bits for its
// owner, the group's for a member, the others' for the rest. Root is let through by the
// kernel whatever the mode says, so the bits decide here, as a shell's `>` would for anyone
// else; a person who made a file read-only meant it.
bool ModeLetsUserWrite(const struct stat& info) {
    const uid_t user = ::geteuid();
    if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
    bool member = info.st_gid == ::getegid();
    if (!member) {
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count > 0 && ::getgroups(count, groups.data()) == count)
            member = std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
    }
    if (member) return (info.st_mode & S_IWGRP) != 0;
    return (info.st_mode & S_IWOTH) != 0;
}

}  // namespace

OutputSet::~OutputSet() {
    for (const Planned& p : m_outputs)
        if (p.fd >= 0) ::close(p.fd);
}

Expected<void, OutputFailure> OutputSet::Check(const std::vector<OutputRequest>& requests,
                                               bool replaceReadOnly) {
    const auto refused = [](int status, std::string message) {
        return Unexpected<OutputFailure>{{status, std::move(message)}};
    };
    std::vector<std::string> identities;
    int toStdout = 0;
    for (const OutputRequest& request : requests) {
        Planned planned{request};
        const std::string& path = request.path;
        if (path == "-") {
            if (++toStdout > 1) {
                return refused(kBadArguments, "only one output may go to standard output");
            }
            planned.toStdout = true;
            m_outputs.push_back(std::move(planned));
            continue;
        }
        const std::string identity = Identity(path);
        for (std::size_t i = 0; i < identities.size(); ++i) {
            if (identities[i] == identity) {
                return refused(kBadArguments, m_outputs[i].request.option + " and " +
                                                  request.option + " name the same file: " + path);
            }
        }
        identities.push_back(identity);

        struct stat info {};
        const bool exists = ::stat(path.c_str(), &info) == 0;
        const std::string file = monitor::FileBehind(path);
        const std::string folder = FolderOf(file);
        if (OnKernelFileSystem(exists ? path : folder)) {
            return refused(kOutputError, "will not write into the kernel's files: " + path);
        }
        if (exists && S_ISDIR(info.st_mode)) {
            return refused(kOutputError, "is a directory: " + path);
        }
        if (exists && !S_ISREG(info.st_mode)) {
            // Held open from now on; a FIFO that nobody reads fails here, before the read.
            planned.fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (planned.fd < 0) {
                return refused(kOutputError,
                               "could not open " + path + ": " +
                                   (errno == ENXIO ? std::string("nobody reads this FIFO")
                                                   : std::string(std::strerror(errno))));
            }
            const int flags = ::fcntl(planned.fd, F_GETFL);
            if (flags >= 0) ::fcntl(planned.fd, F_SETFL, flags & ~O_NONBLOCK);
            m_outputs.push_back(std::move(planned));
            continue;
        }
        if (exists && !replaceReadOnly && !ModeLetsUserWrite(info)) {
            return refused(kOutputError,
                           "will not replace a read-only file: " + path + " (--force replaces it)");
        }
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
            return refused(kOutputError, "cannot write into " + folder + ": no such folder");
        }
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            return refused(kOutputError,
                           "cannot write into " + folder + ": " + std::strerror(errno));
        }
        m_outputs.push_back(std::move(planned));
    }
    return {};
}

bool OutputSet::ToStandardOutput() const {
    for (const Planned& p : m_outputs)
        if (p.toStdout) return true;
    return false;
}

kest::Status OutputSet::Write(const std::vector<std::string>& bytes) {
    // Files first, where nothing is final until the end; then what cannot be taken back.
    monitor::FileReplacement files;
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        const Planned& p = m_outputs[i];
        if (p.toStdout || p.fd >= 0) continue;
        if (kest::Status staged = files.Stage(p.request.path, bytes[i]); !staged) return staged;
    }
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        Planned& p = m_outputs[i];
        if (p.fd < 0) continue;
        const bool ok = monitor::WriteAll(p.fd, bytes[i]);
        const int code = errno;
        const bool closed = ::close(p.fd) == 0;
        p.fd = -1;
        if (!ok || !closed) {
            return Failure("could not write " + p.request.path + ": " +
                           std::strerror(ok ? errno : code));
        }
    }
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        if (!m_outputs[i].toStdout) continue;
        if (std::fwrite(bytes[i].data(), 1, bytes[i].size(), stdout) != bytes[i].size() ||
            std::fflush(stdout) != 0) {
            return Failure("could not write to standard output");
        }
    }
    return files.Commit();
}

}  // namespace kest::cli
