/*
 * Registers the miscellaneous family's rows: the events group first, then the date group.
 */
#include "builtins/Function_Misc.h"

#include "builtins/Function_Families.h"

void Function_Misc_Register() {
    Function_Misc_Events_Register();
    Function_Misc_Date_Register();
}
