/*
 * Finds an embedded file by exact name with a linear scan of the generated table; a null name or a
 * miss gives nullptr.
 */
#include "resources/EmbeddedFiles.h"

#include <cstring>

namespace kest::resources::detail {

const EmbeddedFile* FindEmbeddedFile(const char* name) {
    if (name == nullptr) return nullptr;
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        if (std::strcmp(kEmbeddedFiles[i].name, name) == 0) return &kEmbeddedFiles[i];
    }
    return nullptr;
}

}  // namespace kest::resources::detail
