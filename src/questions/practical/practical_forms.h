#pragma once

namespace lumora {

// Registers the practical question windows in the window registry under
// their class names; the application calls it once at start.
void registerPracticalForms();

} // namespace lumora
