// Checking a login without the login dialog, for programs that ask for the
// password themselves (the administration program's command line).
#pragma once

#ifndef __cplusplus
#error "check.h is C++ only"
#endif

#include <tarvello/login/login_export.h>

#include <string>

namespace login {

// The level code of name with password, checked as the login dialog's
// answer is checked (against DIR/KORVANE for "SUPERVISOR" in any case, else
// DIR/PWORD): 0 for an unknown user or a wrong password, -2 when the table
// cannot be opened, else the level (100 Supervision). Starts the engine
// when it is not running.
LOGIN_EXPORT int check_login(const std::string& dir, const std::string& name, const std::string& password);

}  // namespace login
