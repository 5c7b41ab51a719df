// The files one tmxctl run writes, all or nothing: every output is checked before the tag is
// touched, written to a temporary file beside it once the reading is there, and the files are
// put in place together at the end. When anything fails, nothing of this run is left and the
// old files stay as they were.
#pragma once

#include <string>
#include <vector>

#include "base/Expected.h"

namespace kest::cli {

// One output as the command line named it: the option ("--csv") and the path ("-" is
// standard output).
struct OutputRequest {
    std::string option;
    std::string path;
};

// Why the outputs cannot be written: the exit status it calls for and the message.
struct OutputFailure {
    int status;
    std::string message;
};

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Checks the outputs before anything is read; fails with the exit status (2 for two
    // outputs naming one file or both standard output, 5 for one that cannot be written) and
    // the message. The checks: the path is not a folder, its folder exists and
    // takes files, it is not under /proc or /sys, a FIFO has a reader (it is opened here
    // and held, so the reader does not see its end before the data), and a regular file that
    // is there is one whose mode lets this user write it, unless `replaceReadOnly` (--force).
    Expected<void, OutputFailure> Check(const std::vector<OutputRequest>& requests,
                                        bool replaceReadOnly = false);

    bool ToStandardOutput() const;

    // Writes bytes[i] to the i-th output checked: regular files through temporary files that
    // are renamed together at the end, FIFOs and devices in place, standard output last but
    // one. A failure (exit status 5) names the person's path.
    kest::Status Write(const std::vector<std::string>& bytes);

private:
    struct Planned {
        OutputRequest request;
        bool toStdout = false;
        int fd = -1;  // a FIFO or device, opened by Check
    };
    std::vector<Planned> m_outputs;
};

}  // namespace kest::cli
