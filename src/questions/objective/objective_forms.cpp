#include "questions/objective/objective_forms.h"

#include "platform/window_registry.h"
#include "questions/objective/form_dxt.h"

namespace lumora {

void registerObjectiveForms() {
    WindowRegistry::instance().setFactory(QStringLiteral("FormDXT"), [] { return new FormDXT(); });
}

} // namespace lumora
