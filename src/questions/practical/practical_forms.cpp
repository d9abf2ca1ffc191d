#include "questions/practical/practical_forms.h"

#include "platform/window_registry.h"
#include "questions/practical/form_jianda.h"
#include "questions/practical/form_office.h"

namespace lumora {

void registerPracticalForms() {
    WindowRegistry& r = WindowRegistry::instance();
    r.setFactory(QStringLiteral("FormJianDa"), [] { return new FormJianDa(); });
    r.setFactory(QStringLiteral("FormOFFICE"), [] { return new FormOFFICE(); });
}

} // namespace lumora
