/*
 * Maps each objective window's class name to a factory that makes a new window of that kind, so
 * the registry can build the single-choice, multiple-choice, true/false and fill-in windows by
 * name.
 */
#include "questions/objective/objective_forms.h"

#include "questions/objective/fill_in_form.h"
#include "questions/objective/multiple_choice_form.h"
#include "questions/objective/single_choice_form.h"
#include "questions/objective/true_false_form.h"
#include "windows/window_registry.h"

namespace lumora {

void registerObjectiveForms() {
    WindowRegistry& r = WindowRegistry::instance();
    r.setFactory(QStringLiteral("FormDXT"), [] { return new SingleChoiceForm(); });
    r.setFactory(QStringLiteral("FormDUOXT"), [] { return new MultipleChoiceForm(); });
    r.setFactory(QStringLiteral("FormPDT"), [] { return new TrueFalseForm(); });
    r.setFactory(QStringLiteral("FormTKT"), [] { return new FillInForm(); });
}

} // namespace lumora
