#pragma once
// --embed-icon: an application icon made from one picture, written into the
// resources of another executable.
#include <string>
#include <vector>

namespace mirelo {

// The picture rendered at every size of kIconSizes as PNG file bytes, in that
// order; an entry is empty where the encoding failed. `png` stays empty when
// GDI+ or its PNG encoder is unavailable (imaging_available false) or the
// picture cannot be decoded (picture_readable false).
struct IconImages {
  bool imaging_available = false;
  bool picture_readable = false;
  std::vector<std::string> png;
};
IconImages render_icon_images(const std::wstring& picture_path);

// Writes images as RT_ICON 1..n and their directory as RT_GROUP_ICON 1, all in
// language 0, committing only when every step succeeded; prints the tool's
// messages and returns the exit code. Images that are not
// icon_images_complete count as a failed update.
[[nodiscard]] int write_icon_resources(const std::string& exe_path, const std::vector<std::string>& images);

}  // namespace mirelo
