#include "resources/Resources.h"

#include "resources/EmbeddedFiles.h"

#include <cstring>

namespace kest {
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

wxBitmapBundle ResourceBundle(const char* name) {
  const ResourceInfo* info = FindInfo(name);
  const detail::EmbeddedFile* file = detail::FindEmbeddedFile(name);
  if (info == nullptr || file == nullptr) return wxBitmapBundle();
  // FromSVG copies the text: the rasteriser edits its input while parsing.
  return wxBitmapBundle::FromSVG(file->data, file->size, wxSize(info->width, info->height));
}

wxBitmap ResourceBitmap(const char* name, const wxSize& size) {
  const wxBitmapBundle bundle = ResourceBundle(name);
  if (!bundle.IsOk()) return wxNullBitmap;
  const wxSize wanted = size == wxDefaultSize ? bundle.GetDefaultSize() : size;
  if (wanted.x <= 0 || wanted.y <= 0) return wxNullBitmap;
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

}  // namespace kest
