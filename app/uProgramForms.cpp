/*
 * Hands out one shared TProgramForms, constructed on the first call.
 */
#include "app/uProgramForms.h"

TProgramForms& ProgramForms() {
    static TProgramForms forms;
    return forms;
}
