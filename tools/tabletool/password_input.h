// Passwords for tabletool: never from the command line, asked without echo
// on the terminal, or one line of standard input when that is no terminal.
#pragma once

#include <string>

namespace tabletool {

// Asks with prompt on the terminal when standard input is one, else reads
// one line of standard input. False when nothing could be read.
bool read_password(const std::string& prompt, std::string& out);
// One line of standard input, without its line end.
bool read_stdin_line(std::string& out);
// Overwrites a secret with zeros.
void wipe(std::string& secret);

}  // namespace tabletool
