// The module of TMyDialog's constructor without a module. Each library that
// compiles the dialog base defines this function (hidden, one per library):
// the check-digit library answers its resource module.
#pragma once

class TModule;

TModule* my_dialog_default_module();
