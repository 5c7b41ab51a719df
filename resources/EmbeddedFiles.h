// The table of files compiled into the binary (generated at build time).
#pragma once

#include <cstddef>

namespace kest::resources::detail {

struct EmbeddedFile {
    const char* name;           // base file name without extension
    const unsigned char* data;  // followed by one zero byte not counted in size
    std::size_t size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

// The file of that name, or nullptr.
const EmbeddedFile* FindEmbeddedFile(const char* name);

}  // namespace kest::resources::detail
