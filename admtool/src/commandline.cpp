// Parsing the command line, reading the password and the first set-up.
#include "commandline.h"

#if ADMTOOL_HAS_MIGRATE
#include "migrate.h"
#endif

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "settings.h"

#include <algorithm>
#include <cstring>

namespace admtool {
namespace {

// Turns the program's arguments into a CommandLine and carries out the subcommands that need no
// window. parse_command_line only decides and touches nothing outside its result, while the run_
// functions do the work and return the exit code. For init and export the password comes through
// read_password, from one line of the given stream or from a prompt on the terminal, and is then
// handed to functions held in Services. Both commands look for the Services entries they cannot do
// without before they ask for a password.
constexpr std::size_t kMaxPasswordLine = 256;

void strip_line_end(std::string& s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
}

// One line of in; false at the end of the input before any character.
bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        // A bare newline sets this too, so an empty line counts as a line that was read, with
        // empty text.
        any = true;
        if (c == '\n') break;
        // Characters past the limit are dropped but still read, so the rest of an overlong line is
        // not taken for the next one.
        if (line.size() < kMaxPasswordLine) line.push_back(static_cast<char>(c));
    }
    // The newline itself is not stored, so what is left to take off is the carriage return of a
    // CRLF line: "abc\r\n" gives "abc".
    strip_line_end(line);
    return any;
}

// Asks on the terminal without echo; the echo is restored afterwards.
bool ask_hidden(int tty, std::FILE* tty_file, const char* prompt, std::string& line) {
    termios saved{};
    // When the settings cannot be read there is nothing to put back, so the terminal is left as it
    // is and the prompt still goes out.
    bool restore = tcgetattr(tty, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // With ECHO off, ECHONL still shows the newline of the Enter key, so the next prompt or
        // message starts on a line of its own.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also discards what was typed before the prompt, so it does not end up in the
        // password.
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    (void)!write(tty, prompt, std::strlen(prompt));
    bool ok = read_line(tty_file, line);
    if (restore) tcsetattr(tty, TCSANOW, &saved);
    return ok;
}

// One line of in when from_stdin; else asked on the terminal without echo,
// twice (and both the same) when twice.
bool read_password(bool from_stdin, std::FILE* in, bool twice, std::string& password, std::string& error) {
    if (from_stdin) {
        if (!read_line(in, password)) {
            error = "no password on standard input";
            return false;
        }
        return true;
    }
    // Opens the controlling terminal by name, so the prompt works even when standard output is
    // redirected, as when the CSV of export goes to a file.
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    std::FILE* tty_file = tty < 0 ? nullptr : fdopen(tty, "r+");
    if (!tty_file) {
        // fdopen takes over the descriptor only when it succeeds, and fclose then closes it; after
        // a failed fdopen it has to be closed here.
        if (tty >= 0) close(tty);
        error = "no terminal to ask the password on; use --password-stdin";
        return false;
    }
    std::string again;
    // The second prompt appears only after the first one got a line, and both read through the
    // same stream, which is closed once afterwards.
    bool ok = ask_hidden(tty, tty_file, "Supervisor password: ", password) &&
              (!twice || ask_hidden(tty, tty_file, "The same password again: ", again));
    std::fclose(tty_file);
    if (!ok) {
        error = "no password typed";
        return false;
    }
    if (twice && password != again) {
        error = "the two passwords differ; nothing was set up";
        return false;
    }
    return true;
}

}  // namespace

// A path that sets error leaves action at its default kBad, which is what makes main print the
// error; action is set only when the arguments have been accepted. New commands must keep to this,
// or a half-filled CommandLine would be run.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    if (args.empty()) {
        cl.action = CommandLine::Action::kRun;
        return cl;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        if (args.size() == 1)
            cl.action = CommandLine::Action::kHelp;
        else
            cl.error = "--help takes no arguments";
        return cl;
    }
    if (args[0] == "migrate") {
        if (args.size() == 3 && !args[1].empty() && !args[2].empty()) {
            cl.action = CommandLine::Action::kMigrate;
            cl.dir = args[1];
            cl.new_dir = args[2];
        } else {
            cl.error = "migrate takes OLD_DIR NEW_DIR";
        }
        return cl;
    }
    const std::string& command = args[0];
    if (command != "init" && command != "export") {
        cl.error = "unknown command or option: " + command;
        return cl;
    }
    const bool export_log = command == "export";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--password-stdin") {
            cl.password_stdin = true;
        } else if (export_log && (a == "--from" || a == "--to")) {
            // The value is taken as it stands; whether it is a date is found out only by
            // export_log. For "export D --from 2024-05-01" the option is at i = 2, the value at 3
            // is consumed with it, and the loop ends at 4. A repeated option overwrites the
            // earlier value.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                cl.error = "export: " + a + " needs a date";
                return cl;
            }
            (a == "--from" ? cl.from : cl.to) = args[++i];
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // The date options end here after init, because export_log is false then. A lone "-"
            // is let through and becomes the directory name.
            cl.error = "unknown option for " + command + ": " + a;
            return cl;
        } else if (cl.dir.empty() && !a.empty()) {
            cl.dir = a;
        } else {
            // Reached by a second directory and by an empty argument, even one that follows a good
            // directory; the two get different messages.
            cl.error = a.empty() ? command + ": the directory is empty" : command + " takes one directory";
            return cl;
        }
    }
    // The loop can end without having met a directory, as for "init --password-stdin".
    if (cl.dir.empty()) {
        cl.error = command + " needs a directory";
        return cl;
    }
    cl.action = export_log ? CommandLine::Action::kExport : CommandLine::Action::kInit;
    return cl;
}

// The text repeats by hand the syntax that parse_command_line accepts and the exit codes of the
// run_ functions, so a change there has to be made here as well.
void print_usage(std::FILE* to) {
    std::fputs(
        "usage: admtool                              the administration program (needs a display)\n"
        "       admtool init DIR [--password-stdin]  sets up the login tables of a new system directory\n"
        "       admtool migrate OLD_DIR NEW_DIR      moves an existing installation in\n"
        "       admtool export DIR [--from DATE] [--to DATE] [--password-stdin]\n"
        "                                            the print log of DIR as CSV on standard output\n"
        "       admtool --help                       this text\n"
        "\n"
        "The administration program admits supervisors only (level Supervision). It\n"
        "reads the system directory from PATH/SYSTEM of KORVANE.INI in the Windows\n"
        "directory ($TARVELLO_WINDIR, else ~/.config/tarvello).\n"
        "\n"
        "init creates the users table PWORD and the login settings table KORVANE in\n"
        "DIR, which must exist and must not hold them yet. It asks the supervisor\n"
        "password twice on the terminal without echo, or reads it as one line from\n"
        "standard input with --password-stdin. The supervisor then logs in with the\n"
        "name SUPERVISOR and that password.\n"
        "\n"
        "migrate moves the installation in OLD_DIR, whose tables are Paradox tables,\n"
        "into NEW_DIR (made when missing; refused when it already holds a system):\n"
        "the users and login settings (passwords kept in the clear become hashes),\n"
        "the print log and its variables with their Ids, every other Paradox table\n"
        "as label data, and the settings of OLD_DIR's KORVANE.INI and WIN.INI that\n"
        "this system reads, into the Windows directory with the paths set to\n"
        "NEW_DIR. It prints what it moved and what it left, with why. The tables\n"
        "go where the engine's setting puts NEW_DIR: files, or the database server.\n"
        "\n"
        "export writes the jobs of the print log RUNLOG in DIR (with their variables\n"
        "from VARLOG) as CSV, from the date --from to the date --to (YYYY-MM-DD or\n"
        "the short date format of WIN.INI), after the supervisor password: asked on\n"
        "the terminal without echo, or one line of standard input with\n"
        "--password-stdin.\n"
        "\n"
        "Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong usage;\n"
        "the program itself ends with 1 when the login is refused and 255 when the\n"
        "label application runs.\n",
        to);
}

// Goes on to the log only when the login gives kSupervisorLevel. The password is checked in
// login_directory(), while the tables exported are those of cl.dir, so the two can be different
// directories.
int run_export(const CommandLine& cl, const Services& services, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (!services.check_login || !services.export_log) {
        std::fprintf(err, "admtool: this build has no login library or no print log library\n");
        return kExitFailed;
    }
    std::string password, error;
    if (!read_password_once(cl.password_stdin, in, password, error)) {
        std::fprintf(err, "admtool: %s\n", error.c_str());
        return kExitFailed;
    }
    const int level = services.check_login(login_directory(), "SUPERVISOR", password);
    std::fill(password.begin(), password.end(), '\0');
    if (level != kSupervisorLevel) {
        std::fprintf(err, "admtool: %s\n",
                     level == -2 ? "the login tables cannot be opened" : "wrong supervisor password");
        return kExitFailed;
    }
    // export_log gets the bare descriptor and knows nothing of the buffer of out, so text still
    // waiting there has to go first to keep the order.
    std::fflush(out);
    const int code = services.export_log(table_path(cl.dir, "RUNLOG"), table_path(cl.dir, "VARLOG"), cl.from, cl.to,
                                         fileno(out), error);
    if (code != 0) {
        std::fprintf(err, "admtool: %s\n", error.c_str());
        // A date that export_log refuses counts as wrong usage and gives 2; other nonzero codes
        // give 1.
        return code == kExportBadDateCode ? kExitUsage : kExitFailed;
    }
    return 0;
}

// The terminal is asked twice because there is no stored password yet to compare with, so a typing
// mistake would otherwise go unnoticed into the new tables.
bool read_supervisor_password(bool from_stdin, std::FILE* in, std::string& password, std::string& error) {
    return read_password(from_stdin, in, true, password, error);
}

// Once is enough where the password is then checked against the login tables: a typing mistake
// only makes that check fail.
bool read_password_once(bool from_stdin, std::FILE* in, std::string& password, std::string& error) {
    return read_password(from_stdin, in, false, password, error);
}

// Code 0 from create_login_tables is success; any other value is printed with its text and ends in
// kExitFailed.
int run_init(const CommandLine& cl, const Services& services, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (!services.create_login_tables) {
        std::fprintf(err, "admtool: this build has no login library\n");
        return kExitFailed;
    }
    std::string password, error;
    if (!read_supervisor_password(cl.password_stdin, in, password, error)) {
        std::fprintf(err, "admtool: %s\n", error.c_str());
        return kExitFailed;
    }
    int code = services.create_login_tables(cl.dir, password);
    std::fill(password.begin(), password.end(), '\0');
    if (code != 0) {
        // setup_error_text may be missing; the message then says "failed" and the code tells the
        // rest.
        std::string text = services.setup_error_text ? services.setup_error_text(code) : std::string("failed");
        std::fprintf(err, "admtool: %s: %s (code %d)\n", cl.dir.c_str(), text.c_str(), code);
        return kExitFailed;
    }
    std::fprintf(out, "admtool: login tables created in %s; log in as SUPERVISOR\n", cl.dir.c_str());
    return 0;
}

// The condition must match the one around the include of migrate.h, since run_migrate is declared
// there. Without it the command is still parsed but ends with a message and kExitFailed.
int run_migrate_command(const CommandLine& cl, std::FILE* out, std::FILE* err) {
#if ADMTOOL_HAS_MIGRATE
    return run_migrate(cl.dir, cl.new_dir, out, err);
#else
    (void)cl;
    (void)out;
    std::fprintf(err, "admtool: this build has no login library\n");
    return kExitFailed;
#endif
}

}  // namespace admtool
