#pragma once

namespace mirelo {

// Gives the main window an invisible owner so that it has no taskbar button
// (visible = false), or takes that owner away. UI thread only.
void set_taskbar_presence(bool visible);

}  // namespace mirelo
