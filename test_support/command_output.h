// Running a program the way a person would type it, for the tests that read
// back what outside programs (pdftotext, pdfinfo, python3-dbf, lpstat) say.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

// What the shell command prints on its standard output; "" when it cannot
// be started. Its exit status is not looked at: callers check the output
// (append "&& echo OK" to a command whose success matters).
inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace test_support
