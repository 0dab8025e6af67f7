#pragma once
// Connects the features that were built apart: the secondary windows get the
// menus', accelerators' and navigation's parts, and GET reads the
// window operations' switches and the menus' item index. Call once on the UI
// thread at start-up, before the first window opens.

namespace mirelo {

void install_feature_links();

}  // namespace mirelo
