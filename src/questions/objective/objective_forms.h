#pragma once

namespace lumora {

// Registers the objective question windows in the window registry under
// their class names; the application calls it once at start.
void registerObjectiveForms();

} // namespace lumora
