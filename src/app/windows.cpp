/*
 * Fills the window registry: the objective and practical forms register through their own calls,
 * and frmStduinfo gets a factory making a new RosterWindow.
 */
#include "app/windows.h"

#include "admin/roster_window.h"
#include "questions/objective/objective_forms.h"
#include "questions/practical/practical_forms.h"
#include "windows/window_registry.h"

namespace lumora {

void registerWindows() {
    registerObjectiveForms();
    registerPracticalForms();
    WindowRegistry::instance().setFactory(QStringLiteral("frmStduinfo"),
                                          [] { return new RosterWindow(); });
}

} // namespace lumora
