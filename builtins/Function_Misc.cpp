#include "builtins/Function_Misc.h"

#include "builtins/Function_Families.h"

void Function_Misc_Register() {
    // The event, external, execution, variable and clipboard rows come first
    // in this family; they are not built yet and will be added here, before
    // the date rows.
    Function_Misc_Date_Register();
}
