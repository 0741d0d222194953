/*
 * Reads one line as a password, either from the terminal with echo turned off or from standard
 * input, and cuts its line end. The terminal settings are saved first and put back before the
 * terminal is closed.
 */
#include "password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace tabletool {
namespace {

void strip_line_end(std::string& s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
}

}  // namespace

bool read_stdin_line(std::string& out) {
    if (!std::getline(std::cin, out)) return false;
    strip_line_end(out);
    return true;
}

bool read_password(const std::string& prompt, std::string& out) {
    // Opens the terminal itself, so the prompt stays out of redirected output. If that fails,
    // standard input is read instead.
    FILE* tty = isatty(STDIN_FILENO) ? std::fopen("/dev/tty", "r+") : nullptr;
    if (!tty) return read_stdin_line(out);
    std::fputs(prompt.c_str(), tty);
    std::fflush(tty);
    termios old{};
    bool echo_off = tcgetattr(fileno(tty), &old) == 0;
    if (echo_off) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
    }
    char buf[512];
    bool ok = std::fgets(buf, sizeof buf, tty) != nullptr;
    if (echo_off) tcsetattr(fileno(tty), TCSAFLUSH, &old);
    std::fputs("\n", tty);
    std::fclose(tty);
    if (ok) out = buf;
    // Clears the stack copy, which would otherwise outlive the call.
    explicit_bzero(buf, sizeof buf);
    strip_line_end(out);
    return ok;
}

void wipe(std::string& secret) {
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace tabletool
