// The maker's details shown by the about dialog. They are settings of the
// dialog, kept in one place so that a rebrand touches one file.
#pragma once

namespace kest::ui::maker {

inline constexpr const char* kCompany = "Kestron Sensor Systems";
inline constexpr const char* kAddress = "1 Example Street, 00000 Sampletown";
inline constexpr const char* kPhone = "Phone: +00 000 000 000";
inline constexpr const char* kSlogan = "sensing made simple";
inline constexpr const char* kWebDomain = "www.kestron.example";
// The link target: the product page.
inline constexpr const char* kProductUrl = "https://www.kestron.example/products/tmx7450";
// The second web address, shown as the link's tooltip.
inline constexpr const char* kSupportUrl = "https://support.kestron.example";

}  // namespace kest::ui::maker
