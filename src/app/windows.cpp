#include "app/windows.h"

#include "questions/objective/objective_forms.h"
#include "questions/practical/practical_forms.h"

namespace lumora {

void registerWindows() {
    registerObjectiveForms();
    registerPracticalForms();
}

} // namespace lumora
