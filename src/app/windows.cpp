#include "app/windows.h"

#include "admin/frmStduinfo.h"
#include "platform/window_registry.h"
#include "questions/objective/objective_forms.h"
#include "questions/practical/practical_forms.h"

namespace lumora {

void registerWindows() {
    registerObjectiveForms();
    registerPracticalForms();
    WindowRegistry::instance().setFactory(QStringLiteral("frmStduinfo"),
                                          [] { return new frmStduinfo(); });
}

} // namespace lumora
