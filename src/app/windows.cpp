#include "app/windows.h"

#if __has_include("questions/objective/register.h")
#include "questions/objective/register.h"
#define LUMORA_HAVE_OBJECTIVE 1
#endif

namespace lumora {

void registerWindows() {
#ifdef LUMORA_HAVE_OBJECTIVE
    registerObjectiveForms();
#endif
}

} // namespace lumora
