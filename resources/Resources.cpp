#include "resources/Resources.h"

#include "resources/EmbeddedFiles.h"

#include <cstring>

namespace kest::resources {
namespace {

struct ResourceInfo {
    const char* name;
    int width;
    int height;
};

// The sizes each piece of artwork is drawn for and used at by default.
constexpr ResourceInfo kResources[] = {
    {"APPICON", 32, 32},
    {"ICO_CONNECT_ON", 32, 32},
    {"ICO_CONNECT_OFF", 32, 32},
    {"ICO_CONSOLE_ON", 32, 32},
    {"ICO_CONSOLE_OFF", 32, 32},
    {"ICO_ABOUT", 32, 32},
    {"ICO_EXIT", 32, 32},
    {"ICO_INVENTORY_SEARCH", 32, 32},
    {"ICO_INVENTORY_FOUND", 32, 32},
    {"ICO_INVENTORY_FAIL", 32, 32},
    {"ICO_PAUSE", 16, 16},
    {"ICO_CLEAR", 16, 16},
    {"ICO_CONNECT_SEARCH", 128, 128},
    {"ICO_CONNECT_FOUND", 128, 128},
    {"ICO_CONNECT_FAIL", 128, 128},
    {kLogoResource, 300, 90},
};

const ResourceInfo* FindInfo(const char* name) {
    if (name == nullptr) return nullptr;
    for (const ResourceInfo& info : kResources) {
        if (std::strcmp(info.name, name) == 0) return &info;
    }
    return nullptr;
}

}  // namespace

bool HasResource(const char* name) {
    return FindInfo(name) != nullptr && detail::FindEmbeddedFile(name) != nullptr;
}

std::vector<std::string> ResourceNames() {
    std::vector<std::string> names;
    for (const ResourceInfo& info : kResources) names.emplace_back(info.name);
    return names;
}

wxSize ResourceDefaultSize(const char* name) {
    const ResourceInfo* info = FindInfo(name);
    return info ? wxSize(info->width, info->height) : wxDefaultSize;
}

namespace {

// The artwork as a bundle whose default size is the given one.
wxBitmapBundle BundleOfSize(const char* name, const wxSize& size) {
    const detail::EmbeddedFile* file = detail::FindEmbeddedFile(name);
    if (FindInfo(name) == nullptr || file == nullptr) return wxBitmapBundle();
    // FromSVG copies the text: the rasteriser edits its input while parsing.
    return wxBitmapBundle::FromSVG(file->data, file->size, size);
}

}  // namespace

wxBitmapBundle ResourceBundle(const char* name) {
    return BundleOfSize(name, ResourceDefaultSize(name));
}

wxBitmap ResourceBitmap(const char* name, const wxSize& size) {
    const wxSize wanted = size == wxDefaultSize ? ResourceDefaultSize(name) : size;
    if (wanted.x <= 0 || wanted.y <= 0) return wxNullBitmap;
    // A bundle hands out other sizes as high-resolution versions of its default
    // size (scale factor != 1), which windows would draw at the default size
    // again. A bundle made for exactly this size gives a plain bitmap.
    const wxBitmapBundle bundle = BundleOfSize(name, wanted);
    if (!bundle.IsOk()) return wxNullBitmap;
    return bundle.GetBitmap(wanted);
}

wxBitmap ResourceBitmap(const char* name, int size) {
    const wxSize natural = ResourceDefaultSize(name);
    if (size <= 0 || natural == wxDefaultSize) return ResourceBitmap(name, wxDefaultSize);
    // Square artwork becomes size x size; the wide logo keeps its proportions.
    return ResourceBitmap(name, wxSize(size * natural.x / natural.y, size));
}

wxIcon ResourceIcon(const char* name, int size) {
    const wxBitmap bitmap = ResourceBitmap(name, size);
    wxIcon icon;
    if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
    return icon;
}

wxIconBundle ResourceIconBundle(const char* name) {
    wxIconBundle bundle;
    if (!HasResource(name)) return bundle;
    for (int size : {16, 24, 32, 48, 64, 128}) bundle.AddIcon(ResourceIcon(name, size));
    return bundle;
}

}  // namespace kest::resources
