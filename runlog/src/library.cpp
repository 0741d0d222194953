// The library's module object, texts, international settings, table
// password, error box and lock by name.
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/platform/win/wait.h>
#include <tarvello/recsrc/zajem.h>
#include <tarvello/runlog/runlog.h>

namespace runlog {
namespace {

// Read from WIN.INI when the library is loaded.
recsrc::IntlSettings g_intl(1);

constexpr int kLockAttempts = 101;

}  // namespace

TModule* own_module() {
    static TModule* module = new TModule("RunLog");
    return module;
}

recsrc::IntlSettings& Intl() {
    return g_intl;
}

TModule* language_module() {
    TModule* respack = GetRespackModule();
    return respack && respack->Dialog("RUNLOGDLG") ? respack : own_module();
}

char* load_text(unsigned id, char* buf) {
    buf[0] = 0;
    if (TModule* m = language_module(); m != own_module()) m->LoadString(id + kPackTextOffset, buf, kTextSize);
    if (!buf[0]) own_module()->LoadString(id, buf, kTextSize);
    return buf;
}

std::string fill_text(unsigned id, std::initializer_list<std::string> args) {
    char buf[kTextSize];
    std::string text = load_text(id, buf);
    size_t at = 0;
    for (const std::string& a : args) {
        at = text.find("%s", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, a);
        at += a.size();
    }
    return text;
}

std::string TablePassword() {
    return win::system_table_password();
}

void show_engine_error(int code) {
    TWindowsObject* main = GetApplicationObject()->MainWindow;
    win::MessageBox(main ? main->HWindow : nullptr, _ZajemErrMsg(code), "Error", win::MB_OK | win::MB_ICONSTOP);
}

namespace {

// The newest job of a print log: the key of its last record in the primary
// order (date, time and, in the RUNLOGX layout, Id), as text; "" when it
// cannot be read. It changes whenever someone records a job.
std::string newest_job(const char* table) {
    const std::string password = TablePassword();
    const bool submitted = engine::submit_password(password.c_str()) == 0;
    std::string key;
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    if (engine::open_table(table, &t, 0, 0) == 0) {
        if (engine::new_record(t, &r) == 0 && engine::last_record(t) == 0 && engine::read_record(t, r) == 0) {
            engine::DayNumber day = 0;
            char time[16] = {};
            double third = 0;
            engine::get_date(r, 1, &day);
            engine::get_text(r, 2, sizeof time, time);
            engine::get_double(r, 3, &third);
            key = std::to_string(day) + " " + time + " " + std::to_string(third);
        }
        engine::close_table(t);
    }
    if (submitted) engine::withdraw_password(password.c_str());
    return key;
}

}  // namespace

engine::NameLock::Wait NameLock::wait_for(const char* table, bool watch_log) {
    engine::NameLock::Wait wait{kLockAttempts, &win::busy_wait, {}};
    if (watch_log) {
        // The queue moves when the newest job changes; read lazily, so that
        // a lock taken at once reads nothing.
        wait.progress = [table = std::string(table ? table : ""), newest = std::string(), known = false]() mutable {
            std::string now = newest_job(table.c_str());
            const bool moved = known && now != newest;
            newest = std::move(now);
            known = true;
            return moved;
        };
    }
    return wait;
}

NameLock::NameLock(const char* table, bool watch_log)
    : lock_(std::string(table ? table : "") + ".DB", wait_for(table, watch_log)) {}

}  // namespace runlog

extern "C" TModule* _GetRunLogModule(void) {
    return runlog::own_module();
}
