/*
 * Maps each practical window's class name to a factory that builds a new window of that kind, so
 * the registry can open the short-answer, office, programming and design forms by name alone.
 */
#include "questions/practical/practical_forms.h"

#include "questions/practical/design_form.h"
#include "questions/practical/office_form.h"
#include "questions/practical/programming_form.h"
#include "questions/practical/short_answer_form.h"
#include "windows/window_registry.h"

namespace lumora {

void registerPracticalForms() {
    WindowRegistry& r = WindowRegistry::instance();
    r.setFactory(QStringLiteral("FormJianDa"), [] { return new ShortAnswerForm(); });
    r.setFactory(QStringLiteral("FormOFFICE"), [] { return new OfficeForm(); });
    r.setFactory(QStringLiteral("FormChengXuSJ"), [] { return new ProgrammingForm(); });
    r.setFactory(QStringLiteral("FormSheJiCZ"), [] { return new DesignForm(); });
}

} // namespace lumora
