#include "questions/objective/objective_forms.h"

#include "platform/window_registry.h"
#include "questions/objective/form_duoxt.h"
#include "questions/objective/form_dxt.h"
#include "questions/objective/form_pdt.h"
#include "questions/objective/form_tkt.h"

namespace lumora {

void registerObjectiveForms() {
    WindowRegistry& r = WindowRegistry::instance();
    r.setFactory(QStringLiteral("FormDXT"), [] { return new FormDXT(); });
    r.setFactory(QStringLiteral("FormDUOXT"), [] { return new FormDUOXT(); });
    r.setFactory(QStringLiteral("FormPDT"), [] { return new FormPDT(); });
    r.setFactory(QStringLiteral("FormTKT"), [] { return new FormTKT(); });
}

} // namespace lumora
