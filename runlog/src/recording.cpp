// The recording entry points: one print log record per printed job, and in
// the extended log one record per variable of the job.
//
// Ids. A new Id is one more than the highest in the table; it is read and the
// record appended under the lock by name of the table (both deliverables,
// and _Update_log_file too), so two recorders never hand out one Id.
//
// Keys. In the RUNLOG layout the key is the date and the time to the second,
// so a second job in the same second would meet a key violation: the job
// then waits for the next second and is recorded with that time, still
// under the lock, so nobody takes that second from it. Nothing is shown to
// the user unless the append still fails.
#include "library.h"
#include "log_table.h"
#include "tables.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/runlog/runlog.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace runlog {
namespace {

// The extended log: open between _Open_Extended_log_file and
// _Close_Extended_log_file, else null.
TVarTable* g_extended = nullptr;

// Appends that meet a key violation are tried again this often, each in a
// later second.
constexpr int kKeyRetries = 3;

TWindowsObject* main_window() {
    return GetApplicationObject()->MainWindow;
}

bool fits32(long value) {
    return value >= INT32_MIN && value <= INT32_MAX;
}

struct Clock {
    std::time_t at;
    std::tm local;
};

Clock now() {
    Clock c;
    c.at = std::time(nullptr);
    localtime_r(&c.at, &c.local);
    return c;
}

// Sleeps until the clock has passed the second of `c`.
void wait_for_next_second(const Clock& c) {
    for (int i = 0; i < 150 && std::time(nullptr) == c.at; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The job as the log records it, stamped with the clock c.
LogRecord job_record(const Clock& c, const char* user, const char* label, long quantity, long id) {
    LogRecord job;
    engine::encode_date(c.local.tm_mon + 1, c.local.tm_mday, c.local.tm_year + 1900, &job.date);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", c.local.tm_hour, c.local.tm_min, c.local.tm_sec);
    job.time = time;
    job.user = user ? user : "";
    job.label = label ? label : "";
    job.quantity = quantity;
    job.id = id;
    return job;
}

// Writes the job into the open print log: appended (update false) or over
// the current record (update true), stamped with the time of writing.
// 0, or the engine's code after the error box.
int write_job(LogTable& log, const char* user, const char* label, long quantity, long id, bool update) {
    for (int attempt = 0;; ++attempt) {
        const Clock c = now();
        int result = log.fill(job_record(c, user, label, quantity, id));
        if (result == 0) result = update ? log.update() : log.append();
        if (result == engine::kErrKeyViolation && attempt < kKeyRetries) {
            wait_for_next_second(c);
            continue;
        }
        if (result != 0) show_engine_error(result);
        return result;
    }
}

#ifndef RUNLOGX

// The running number of the next variable of log record `id`: one more than
// the highest recorded for it, 0 for its first. The search for (id + 1, 0)
// lands on the first record above the Id's variables (exactly on it when
// the next job's variables are there already) or, when there is none, on
// the last record; the Id's last variable is the record before, or that last
// record itself.
long next_subid(TVarTable& v, long id) {
    v.EmptyBuffer();
    put_number(v, kId, id + 1);
    put_number(v, kSubid, 0);
    int result = engine::find_key(v.Handle, v.RecHandle, 2, engine::kFindNearest);
    if (result == 0 || result == engine::kErrRecordNotFound) {
        if (v.Get_Prev_Rec() != 0) return 0;
    } else if (result != engine::kErrEndOfTable) {
        return 0;
    }
    if (read_number(v, kId, LONG_MIN) != id) return 0;
    const long last = read_number(v, kSubid, -1);
    return last < 0 ? 0 : last + 1;
}
#endif

// A text member of a LogVariable: up to its first zero or its end.
std::string member(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

int add_variable(TVarTable& v, const LogVariable& var, long subid) {
    v.EmptyBuffer();
    put_number(v, kId, var.Id);
    put_number(v, kSubid, subid);
    v.Change_Field(kVarName, member(var.Name, sizeof var.Name).c_str(), 0);
    put_number(v, kType, var.Type);
    v.Change_Field(kCurrValue, member(var.Value, sizeof var.Value).c_str(), 0);
    put_number(v, kFlag, var.Flag);
    put_number(v, kStep, var.Step);
    put_number(v, kQuantity, var.Count);
    return v.Add_Rec();
}

}  // namespace

}  // namespace runlog

using namespace runlog;

extern "C" {

long _Add_log_file(const char* table, const char* user, const char* label, long quantity, int write) {
    if (!table || !fits32(quantity)) return -1;
    // The table is opened (or created) once, before the lock is asked for:
    // the lock covers reading the highest Id and appending, so recorders wait
    // for each other only that long.
    LogTable log(main_window());
    long id = -1;
    if (log.open(table, kId) == 0) {
        NameLock lock(table, true);
        if (lock.result() == 0) {
            const long last = log.last_id();
            id = last < 0 ? -1 : last + 1;
            if (!fits32(id)) id = -1;
            if (id != -1 && write && write_job(log, user, label, quantity, id, false) != 0) id = -1;
        }
    }
    return id;
}

#ifdef RUNLOGX
int _Update_log_file(const char* table, const char* user, const char* label, long quantity, long id) {
    if (!table || id == -1 || !fits32(quantity) || !fits32(id)) return 1;
    LogTable log(main_window());
    if (log.open(table, kId) == 0) {
        // Held from the search to the write, so that nobody hands out the Id
        // while its record is being replaced. The record is written over in
        // place, so a failing write leaves the old one; an Id without a
        // record gets one.
        NameLock lock(table, true);
        if (lock.result() == 0) write_job(log, user, label, quantity, id, log.find_id(id) == 0);
    }
    return 1;
}

int _Delete_log_file(const char* table, long id) {
    if (!table || id == -1) return 0;
    LogTable log(main_window());
    if (log.open(table, kId) == 0 && log.find_id(id) == 0) log.remove();
    return 0;
}
#endif

int _Open_Extended_log_file(const char* table) {
    _Close_Extended_log_file();
    if (!table) return 0;
    g_extended = new TVarTable(main_window(), table);
    const std::string password = TablePassword();
    if (g_extended->Open_File(table, password.c_str(), 0, 0, nullptr, 0) != 0)
        CreateVarTable(g_extended, table, password.c_str(), 0, 0, nullptr, 0);
    return 0;
}

#ifdef RUNLOGX
int _Add_Extended_log_file(const LogVariable* variable, long subid) {
    if (!g_extended) return -1;
    if (!variable) return engine::kErrInvalidArgument;
    if (variable->Id == -1) return 0;
    if (!fits32(subid)) return engine::kErrInvalidArgument;
    return add_variable(*g_extended, *variable, subid);
}
#else
int _Add_Extended_log_file(const LogVariable* variable) {
    if (!g_extended) return -1;
    if (!variable) return engine::kErrInvalidArgument;
    return add_variable(*g_extended, *variable, next_subid(*g_extended, variable->Id));
}
#endif

int _Close_Extended_log_file(void) {
    if (g_extended) {
        g_extended->Close_File(1);
        delete g_extended;
        g_extended = nullptr;
    }
    return 0;
}

int _Delete_Extended_log_file(long id) {
    if (!g_extended) return -1;
#ifdef RUNLOGX
    if (id == -1) return 0;
#endif
    ShowWaitCursor();
    const int result = DeleteVariables(g_extended, id);
    ShowArrowCursor();
    return result;
}

}  // extern "C"
