// labeldemo print: records one printed job as the label application does.
//
//   labeldemo print --log DIR --user U --label L --qty N
//                   [--var NAME:TYPE:VALUE:FLAG:STEP:COUNT[:sel] ...]
//
// While it runs it holds the "label application running" lock. It reads
// "State" and "Variable Trace Mode" of section "LogFile" of KORVANE.INI;
// when the log is on it records the job in DIR/RUNLOG and prints its Id, and
// records the variables in DIR/VARLOG as the trace mode says: 0 none, 1 all,
// 2 those marked ":sel". VALUE may hold colons (the fields around it are
// counted from both ends).
#include "print.h"

#include "../common/cli_number.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/running.h>
#include <tarvello/runlog/log_settings.h>
#include <tarvello/runlog/runlog.h>

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Options are parsed completely before anything else happens, so bad usage touches neither the
// settings nor the log. run_print collects each --var through parse_variable into a
// TracedVariable, which pairs the log record with its ":sel" mark, because the mark only decides
// whether the record is written and is not part of it. The job is then added first, since the Id
// it returns has to be copied into each variable before that variable is stored. Both logs are
// used only between engine::start and engine::stop.
struct TracedVariable {
    LogVariable v;
    bool selected = false;
};

// Returns the exit status for bad usage, so that callers can print the text and leave in one
// statement.
int usage() {
    std::fputs(
        "usage: labeldemo print --log DIR --user U --label L --qty N\n"
        "                       [--var NAME:TYPE:VALUE:FLAG:STEP:COUNT[:sel] ...]\n",
        stderr);
    return 2;
}

// Splits at every colon, then takes NAME and TYPE from the front and FLAG, STEP and COUNT from the
// back; whatever lies between is VALUE. False means the text is malformed, and t.v is then left
// unfilled.
bool parse_variable(const std::string& text, TracedVariable& t) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // Seven parts are the six required ones plus the mark. With fewer, a final "sel" is left in
    // place and read as COUNT.
    if (parts.size() >= 7 && parts.back() == "sel") {
        t.selected = true;
        parts.pop_back();
    }
    if (parts.size() < 6 || parts[0].empty()) return false;
    long type = 0, flag = 0, step = 0, count = 0;
    const std::size_t n = parts.size();
    // The limits are those of the record's 16-bit and 32-bit members, so the narrowing casts below
    // lose nothing.
    if (!tools::parse_number(parts[1], SHRT_MIN, SHRT_MAX, type) ||
        !tools::parse_number(parts[n - 3], SHRT_MIN, SHRT_MAX, flag) ||
        !tools::parse_number(parts[n - 2], SHRT_MIN, SHRT_MAX, step) ||
        !tools::parse_number(parts[n - 1], INT32_MIN, INT32_MAX, count))
        return false;
    // Puts back the colons that the split removed from VALUE. For "N:1:a:b:0:1:5" n is 7, so only
    // i = 3 passes the test and the value becomes "a:b"; parts 4 to 6 are the three numbers.
    std::string value = parts[2];
    for (std::size_t i = 3; i + 3 < n; ++i)
        value += ":" + parts[i];
    // Clears the tails of the text members, as memcpy writes only the bytes given. Id also stays 0
    // until run_print knows the job's number.
    std::memset(&t.v, 0, sizeof t.v);
    // Cut to the record's widths; a text that fills its member has no zero.
    std::memcpy(t.v.Name, parts[0].data(), std::min(parts[0].size(), sizeof t.v.Name));
    t.v.Type = static_cast<std::int16_t>(type);
    std::memcpy(t.v.Value, value.data(), std::min(value.size(), sizeof t.v.Value));
    t.v.Flag = static_cast<std::int16_t>(flag);
    t.v.Step = static_cast<std::int16_t>(step);
    t.v.Count = static_cast<std::int32_t>(count);
    return true;
}

}  // namespace

int run_print(int argc, char** argv) {
    std::string dir, user, label;
    long quantity = 0;
    bool have_qty = false;
    std::vector<TracedVariable> variables;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so a last argument standing alone is bad usage. A repeated
        // option replaces the earlier value, except --var, which adds another variable.
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (a == "--log") {
            dir = value;
        } else if (a == "--user") {
            user = value;
        } else if (a == "--label") {
            label = value;
        } else if (a == "--qty") {
            if (!tools::parse_number(value, INT32_MIN, INT32_MAX, quantity)) return usage();
            have_qty = true;
        } else if (a == "--var") {
            TracedVariable t;
            if (!parse_variable(value, t)) return usage();
            variables.push_back(t);
        } else {
            return usage();
        }
    }
    if (dir.empty() || !have_qty) return usage();

    // The lock object lives until the function returns, whichever way it leaves. Failing to get it
    // only prints a warning, and the job is still recorded.
    auto running = win::RunningLock::acquire();
    if (!running) std::fputs("labeldemo: cannot take the running-application lock\n", stderr);

    char state[30] = "";
    win::GetPrivateProfileString(runlog::kLogSection, runlog::kStateKey, runlog::kStateDefault, state, sizeof state,
                                 runlog::kIniFile);
    // Compared without regard to case. Any other state leaves here with status 0, before the
    // directory is created or the engine started.
    if (strcasecmp(state, runlog::kStateOn) != 0) {
        std::puts("the print log is off: the job is not recorded");
        return 0;
    }
    const int mode = win::GetPrivateProfileInt(runlog::kLogSection, runlog::kTraceModeKey, runlog::kTraceModeDefault,
                                               runlog::kIniFile);

    // With an error_code the call reports a failure through ec instead of throwing.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (engine::start("labeldemo", 2) != 0) {
        std::fputs("labeldemo: the table engine does not start\n", stderr);
        return 1;
    }
    const std::string log = (std::filesystem::path(dir) / "RUNLOG").string();
    const std::string vars = (std::filesystem::path(dir) / "VARLOG").string();
    // From here on failures are kept in status rather than returned, so that engine::stop is
    // always reached.
    int status = 0;
    const long id = _Add_log_file(log.c_str(), user.c_str(), label.c_str(), quantity, 1);
    if (id == -1) {
        std::fputs("labeldemo: the job could not be recorded\n", stderr);
        status = 1;
    } else {
        // Printed before the variables are written, so a run that exits with 1 because of a
        // variable has still given the job's Id.
        std::printf("%ld\n", id);
        std::vector<LogVariable> traced;
        // With a mode other than these two traced stays empty, and VARLOG is not opened at all.
        for (TracedVariable& t : variables)
            if (mode == runlog::kTraceAll || (mode == runlog::kTraceSelected && t.selected)) {
                t.v.Id = static_cast<std::int32_t>(id);
                traced.push_back(t.v);
            }
        if (!traced.empty()) {
            _Open_Extended_log_file(vars.c_str());
            for (const LogVariable& v : traced)
                if (int rc = _Add_Extended_log_file(&v); rc != 0) {
                    // One refused variable does not stop the ones after it. The precision in %.13s
                    // limits how far printf reads, because a Name that fills its member has no
                    // closing zero.
                    std::fprintf(stderr, "labeldemo: variable %.13s not recorded (code %d)\n", v.Name, rc);
                    status = 1;
                }
            _Close_Extended_log_file();
        }
    }
    engine::stop();
    return status;
}
