#include "questions/practical/practical_forms.h"

#include "platform/window_registry.h"
#include "questions/practical/form_chengxusj.h"
#include "questions/practical/form_jianda.h"
#include "questions/practical/form_office.h"
#include "questions/practical/form_shejicz.h"

namespace lumora {

void registerPracticalForms() {
    WindowRegistry& r = WindowRegistry::instance();
    r.setFactory(QStringLiteral("FormJianDa"), [] { return new FormJianDa(); });
    r.setFactory(QStringLiteral("FormOFFICE"), [] { return new FormOFFICE(); });
    r.setFactory(QStringLiteral("FormChengXuSJ"), [] { return new FormChengXuSJ(); });
    r.setFactory(QStringLiteral("FormSheJiCZ"), [] { return new FormSheJiCZ(); });
}

} // namespace lumora
