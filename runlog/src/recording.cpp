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

// Today's date into "Datum", put directly through the engine: nothing is put
// when "Datum" is not a date field.
int put_date(TZajem& z, const Clock& c) {
    engine::FieldHandle h = 0;
    if (int result = engine::field_handle(z.Handle, kDatum, &h)) return result;
    char type[8] = {};
    if (int result = engine::field_type(z.Handle, h, sizeof type, type)) return result;
    if (type[0] != 'D') return engine::kErrInvalidFieldHandle;
    engine::DayNumber day = 0;
    if (int result = engine::encode_date(c.local.tm_mon + 1, c.local.tm_mday, c.local.tm_year + 1900, &day))
        return result;
    return engine::put_date(z.RecHandle, h, day);
}

void fill_job(TZajem& z, const Clock& c, const char* user, const char* label, long quantity, long id) {
    z.EmptyBuffer();
    put_date(z, c);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", c.local.tm_hour, c.local.tm_min, c.local.tm_sec);
    z.Change_Field(kUra, time, 0);
    z.Change_Field(kUser, user ? user : "", 0);
    z.Change_Field(kLabelName, label ? label : "", 0);
    put_number(z, kQuantity, quantity);
    put_number(z, kId, id);
}

// Writes the job into the open print log: appended (update false) or over
// the current record (update true), stamped with the time of writing.
// 0, or the engine's code after the error box.
int write_job(TZajem& z, const char* user, const char* label, long quantity, long id, bool update) {
    for (int attempt = 0;; ++attempt) {
        const Clock c = now();
        fill_job(z, c, user, label, quantity, id);
        int result =
            update ? engine::update_record(z.Handle, z.RecHandle) : engine::insert_record(z.Handle, z.RecHandle);
        z.LastError = static_cast<std::int16_t>(result);
        if (result == engine::kErrKeyViolation && attempt < kKeyRetries) {
            wait_for_next_second(c);
            continue;
        }
        if (result != 0) show_engine_error(result);
        return result;
    }
}

#ifdef RUNLOGX
// Goes to the record with this Id in the print log open on its "Id" index:
// 0 when found.
int find_job(TZajem& z, long id) {
    return z.Search_Rec(kId, std::to_string(id).c_str());
}
#else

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

// An engine handle on a table, open for the length of one call. The record
// layer opens a table in several steps (each asks the database afresh); the
// database's files are made when the first of them opens and removed when
// the last closes, so with this handle open around them that happens once a
// call instead of once a step. The password is submitted for the call, so
// that the record layer's first attempt opens the table. Nothing is open
// when the table cannot be opened (it is then created or repaired by the
// call itself), or not on its "Id" index.
class CallHandle {
public:
    explicit CallHandle(const char* table) : password_(TablePassword()) {
        submitted_ = !password_.empty() && engine::submit_password(password_.c_str()) == 0;
        if (engine::open_table(table, &handle_, 0, 0) != 0) handle_ = 0;
        // A table that lacks its "Id" index (a creation or repair that
        // failed half-way) is repaired by the call, which this handle would
        // keep from its structural changes.
        engine::FieldHandle id = 0;
        engine::TableHandle on_id = 0;
        if (handle_ &&
            (engine::field_handle(handle_, kId, &id) != 0 || engine::open_table(table, &on_id, id, 0) != 0)) {
            engine::close_table(handle_);
            handle_ = 0;
        }
        if (on_id) engine::close_table(on_id);
    }
    ~CallHandle() {
        if (handle_) engine::close_table(handle_);
        if (submitted_) engine::withdraw_password(password_.c_str());
    }
    CallHandle(const CallHandle&) = delete;
    CallHandle& operator=(const CallHandle&) = delete;

private:
    std::string password_;
    bool submitted_ = false;
    engine::TableHandle handle_ = 0;
};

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
    // The table is opened (or created) before the lock is asked for: the lock
    // covers reading the highest Id and appending, so recorders wait for each
    // other only that long.
    CallHandle keep(table);
    TZajem z(KindParadox, main_window());
    long id = -1;
    if (open_log_table_on(&z, table, kId) == 0) {
        NameLock lock(table, true);
        if (lock.result() == 0) {
            z.Get_Last_Rec();
            id = read_number(z, kId, 0) + 1;
            if (!fits32(id)) id = -1;
            if (id != -1 && write && write_job(z, user, label, quantity, id, false) != 0) id = -1;
        }
    }
    z.Close_File(1);
    return id;
}

#ifdef RUNLOGX
int _Update_log_file(const char* table, const char* user, const char* label, long quantity, long id) {
    if (!table || id == -1 || !fits32(quantity) || !fits32(id)) return 1;
    CallHandle keep(table);
    TZajem z(KindParadox, main_window());
    if (open_log_table_on(&z, table, kId) == 0) {
        // Held from the search to the write, so that nobody hands out the Id
        // while its record is being replaced. The record is written over in
        // place, so a failing write leaves the old one; an Id without a
        // record gets one.
        NameLock lock(table, true);
        if (lock.result() == 0) write_job(z, user, label, quantity, id, find_job(z, id) == 0);
    }
    z.Close_File(1);
    return 1;
}

int _Delete_log_file(const char* table, long id) {
    if (!table || id == -1) return 0;
    TZajem z(KindParadox, main_window());
    if (open_log_table_on(&z, table, kId) == 0 && find_job(z, id) == 0) z.Delete_Rec();
    z.Close_File(1);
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
