// The module of the dialog base's constructor without a module: the
// program's own resources (the program's dialogs always pass it anyway).
#include <tarvello/digcalc/src/mydialog_module.h>

#include "setupapp.h"

TModule* my_dialog_default_module() {
    return admtool::program_module();
}
