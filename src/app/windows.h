#pragma once

namespace lumora {

// Registers how to make every window of the client in the window registry.
void registerWindows();

} // namespace lumora
