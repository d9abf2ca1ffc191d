#include "app/windows.h"

#include "questions/objective/objective_forms.h"

namespace lumora {

void registerWindows() {
    registerObjectiveForms();
}

} // namespace lumora
