/*
 * Checks the embedded artwork through the Resources API. Every name in kExpected must exist,
 * report its listed size, draw at that size with enough opaque pixels, and give a 32-pixel icon.
 * The embedded file table and ResourceNames must match that list exactly. Further tests check that
 * no two same-sized pictures are identical, and that requested sizes set both the pixel and
 * logical size while the logo keeps its proportions. Unknown names, null and a zero-width size
 * must give invalid results.
 */
#include "resources/EmbeddedFiles.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstring>
#include <set>
#include <string>

namespace kest::resources {
namespace {

// Pairs a resource name with the default size it must report and draw at.
struct Expected {
    const char* name;
    wxSize size;
};
// Every piece of artwork the windows ask for, at the size they show it.
const Expected kExpected[] = {
    {"APPICON", {32, 32}},
    {"ICO_CONNECT_ON", {32, 32}},
    {"ICO_CONNECT_OFF", {32, 32}},
    {"ICO_CONSOLE_ON", {32, 32}},
    {"ICO_CONSOLE_OFF", {32, 32}},
    {"ICO_ABOUT", {32, 32}},
    {"ICO_EXIT", {32, 32}},
    {"ICO_INVENTORY_SEARCH", {32, 32}},
    {"ICO_INVENTORY_FOUND", {32, 32}},
    {"ICO_INVENTORY_FAIL", {32, 32}},
    {"ICO_PAUSE", {16, 16}},
    {"ICO_CLEAR", {16, 16}},
    {"ICO_CONNECT_SEARCH", {128, 128}},
    {"ICO_CONNECT_FOUND", {128, 128}},
    {"ICO_CONNECT_FAIL", {128, 128}},
    {"BMP_LOGO", {300, 90}},
};

// Share of pixels that are not transparent: artwork that failed to parse comes out empty.
double Coverage(const wxImage& image) {
    // A pixel counts as opaque when the image has no alpha channel at all, or when its alpha is
    // above 64 on the 0 to 255 scale. For example, 100 opaque pixels in a 32x32 image give
    // 100/1024, about 0.098, which clears the 0.05 threshold below.
    int opaque = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!image.HasAlpha() || image.GetAlpha(x, y) > 64) ++opaque;
    return double(opaque) / (image.GetWidth() * image.GetHeight());
}

TEST(Resources, EveryNameIsEmbeddedAndDrawsAtItsSize) {
    std::set<std::string> names;
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        names.insert(e.name);
        EXPECT_TRUE(HasResource(e.name));
        EXPECT_EQ(ResourceDefaultSize(e.name), e.size);
        const wxBitmap bitmap = ResourceBitmap(e.name);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), e.size);
        const double coverage = Coverage(bitmap.ConvertToImage());
        EXPECT_GT(coverage, 0.05);
        // The icon is requested at 32 whatever the default size, even for the 300x90 logo.
        const wxIcon icon = ResourceIcon(e.name, 32);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetHeight(), 32);
    }
    // No artwork file without a name the program knows, and no name without artwork.
    const std::vector<std::string> listed = ResourceNames();
    // Comparing sets ignores order. The count check and the per-name loop then show that the
    // embedded table holds exactly these names, once each.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names);
    ASSERT_EQ(detail::kEmbeddedFileCount, names.size());
    for (std::size_t i = 0; i < detail::kEmbeddedFileCount; ++i)
        EXPECT_EQ(names.count(detail::kEmbeddedFiles[i].name), 1u)
            << detail::kEmbeddedFiles[i].name;
    EXPECT_STREQ(kLogoResource, "BMP_LOGO");
}

TEST(Resources, VariantsOfAnIconLookDifferent) {
    // A copied file for the "on" or "fail" picture would pass every other check.
    const std::vector<std::string> names = ResourceNames();
    std::vector<wxImage> images;
    for (const std::string& n : names)
        images.push_back(ResourceBitmap(n.c_str(), 32).ConvertToImage());
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            if (images[i].GetSize() != images[j].GetSize()) continue;
            // wxImage keeps three bytes of RGB data per pixel and holds alpha separately, so only
            // colour is compared.
            const std::size_t bytes = images[i].GetWidth() * images[i].GetHeight() * 3;
            EXPECT_NE(0, memcmp(images[i].GetData(), images[j].GetData(), bytes))
                << names[i] << " and " << names[j] << " are the same picture";
        }
    }
}

TEST(Resources, ScalesOnRequestAndKeepsTheLogoProportions) {
    const struct {
        const char* name;
        wxSize asked;
        wxSize got;
    } cases[] = {
        {"ICO_PAUSE", {32, 32}, {32, 32}},
        {"ICO_CONNECT_FOUND", {16, 16}, {16, 16}},
        {"APPICON", {128, 128}, {128, 128}},
        {"BMP_LOGO", {60, 60}, {60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxBitmap b = ResourceBitmap(c.name, c.asked);
        // Giving an explicit wxSize yields exactly that size, even 60x60 for the 300x90 logo.
        EXPECT_EQ(b.GetSize(), c.got);
        // A window draws a bitmap at its logical size: it must be the size asked
        // for, not the artwork's default size at a higher resolution.
        EXPECT_EQ(b.GetLogicalWidth(), c.got.x);
        EXPECT_EQ(b.GetLogicalHeight(), c.got.y);
    }
    EXPECT_EQ(ResourceBitmap("ICO_CONNECT_FOUND", 48).GetLogicalWidth(), 48);
    // A single number sets the height and keeps the 300:90 ratio, so 45 pixels high gives 45 * 300
    // / 90 = 150 wide.
    EXPECT_EQ(ResourceBitmap(kLogoResource, 45).GetSize(), wxSize(150, 45));
    EXPECT_EQ(ResourceBundle("ICO_CLEAR").GetDefaultSize(), wxSize(16, 16));

    const wxIconBundle icons = ResourceIconBundle("APPICON");
    // The bundle holds six icons, and four of their sizes are checked for an exact match.
    EXPECT_EQ(icons.GetIconCount(), 6u);
    for (int size : {16, 32, 48, 128}) {
        EXPECT_EQ(icons.GetIconOfExactSize(size).GetWidth(), size) << size;
    }
}

TEST(Resources, UnknownNamesGiveInvalidResults) {
    for (const char* name :
         {"ICO_NOPE", "", "ico_pause", "ICO_PAUSE ", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_FALSE(HasResource(name));
        EXPECT_EQ(ResourceDefaultSize(name), wxDefaultSize);
        EXPECT_FALSE(ResourceBundle(name).IsOk());
        EXPECT_FALSE(ResourceBitmap(name).IsOk());
        EXPECT_FALSE(ResourceBitmap(name, 32).IsOk());
        EXPECT_FALSE(ResourceIcon(name).IsOk());
        EXPECT_EQ(ResourceIconBundle(name).GetIconCount(), 0u);
    }
    // A zero width gives an invalid bitmap even for a known name.
    EXPECT_FALSE(ResourceBitmap("ICO_PAUSE", wxSize(0, 16)).IsOk());
}

}  // namespace
}  // namespace kest::resources
