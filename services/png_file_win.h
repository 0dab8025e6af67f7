#pragma once
// PNG files in the user's temporary folder, for captures and thumbnails.
#include <windows.h>

#include <string>

namespace mirelo {

struct SavedPng {
  std::string path;  // UTF-8; empty when nothing was written
  unsigned width = 0, height = 0;
};

// Writes the bitmap as a new PNG file in the temporary folder. The file is
// created exclusively under a fresh name and written through that same
// handle, so no later capture can take the name of one already answered.
SavedPng save_temp_png(HBITMAP bitmap);

}  // namespace mirelo
