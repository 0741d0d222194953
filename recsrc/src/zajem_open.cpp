// TZajem life cycle: Set_Name, Open_File, Close_File, and MYPXTBLOPEN, the
// engine's table open with password handling.
#include "dbf_file.h"
#include "dbf_index.h"
#include "dbf_text.h"
#include "dialogs.h"
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/engine/paradox_file.h>
#include <tarvello/platform/win/wait.h>
#include <tarvello/recsrc/zajem.h>

#include <cstring>
#include <string>

using namespace recsrc;

// Keeps an owned copy. The old one is freed before name is read, so name must not point into Name
// itself. Null just clears it.
int TZajem::Set_Name(const char* name) {
    delete[] Name;
    Name = nullptr;
    if (name) {
        std::size_t n = std::strlen(name);
        Name = new char[n + 1];
        std::memcpy(Name, name, n + 1);
    }
    return 1;
}

int TZajem::Open_File(const char* name, const char* password, int askPassword, int indexId, const char* indexName,
                      int openFlag) {
    Set_Name(name);
    if (Kind == kParadox) {
        if (!name) return LastError = engine::kErrInvalidTableName;
        int has_password = 0;
        engine::is_protected(name, &has_password);
        // Cleared on each open so that Close_File cannot withdraw a password left from an earlier
        // table.
        TablePassword[0] = 0;
        if (has_password && password) {
            std::strncpy(TablePassword, password, sizeof TablePassword - 1);
            TablePassword[sizeof TablePassword - 1] = 0;
        }
        unsigned handle = 0;
        // TablePassword is passed as a writable buffer: a password typed by the user replaces its
        // content, and Close_File later withdraws that one.
        LastError =
            static_cast<std::int16_t>(MYPXTBLOPEN(name, &handle, indexId, openFlag, TablePassword, askPassword));
        // A busy or locked table gets one more try after a wait; a second failure is reported
        // below.
        if (LastError == engine::kErrTableBusy || LastError == engine::kErrTableLocked) {
            win::busy_wait();
            LastError =
                static_cast<std::int16_t>(MYPXTBLOPEN(name, &handle, indexId, openFlag, TablePassword, askPassword));
        }
        Handle = static_cast<std::uint16_t>(handle);
        if (LastError == engine::kErrTableCorrupted || LastError == engine::kErrTableNotFound) {
            // A Paradox table of an existing installation: say how to bring it over.
            const std::string paradox = engine::paradox_table_file(name);
            if (!paradox.empty()) {
                LastError = engine::kErrParadoxTable;
                show_error_text(engine::paradox_table_text(paradox).c_str());
                Handle = 0;
                return LastError;
            }
        }
        if (LastError != 0) {
            show_error(LastError);
            Handle = 0;
            return LastError;
        }
        engine::RecordHandle record = 0;
        int result = engine::new_record(Handle, &record);
        RecHandle = record;
        if (result == 0) result = engine::lock_table(Handle, engine::kLockShared);
        if (result != 0) {
            LastError = static_cast<std::int16_t>(result);
            show_error(result);
        }
        return result;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;

    // An open dBASE file must be closed first; the check comes before the old index is dropped, so
    // a refused call leaves that index open.
    if (Handle != 0) return ErrDbf;
    RecNo = -1;
    dbf::close_index(*this);
    delete[] IndexName;
    IndexName = nullptr;
    if (!name) return ErrDbf;
    if (dbf::open_index(*this, name, indexName) != 0) return ErrDbf;
    int result = dbf::open_data_file(*this, name);
    if (Handle != 0) dbf::choose_code_page(*this);
    if (result != 0) return result;
    // RecNo was set to -1 above, so a negative value here means opening gave no position, and
    // record 1 is taken.
    if (RecNo < 0) RecNo = 1;
    return 0;
}

// For an engine table the lock and record buffer are released while the table handle is still
// valid. If closing fails, Handle is kept. Closing an engine table that is not open returns 0.
int TZajem::Close_File(int dropPassword) {
    if (Kind == kParadox) {
        if (Handle == 0) return 0;
        engine::unlock_table(Handle, engine::kLockShared);
        engine::free_record(RecHandle);
        RecHandle = 0;
        int result = engine::close_table(Handle);
        if (result != 0) return LastError = static_cast<std::int16_t>(result);
        Handle = 0;
        // Comes after Handle is cleared, so a failed withdrawal reports an error but the table
        // still counts as closed.
        if (dropPassword && TablePassword[0]) {
            result = engine::withdraw_password(TablePassword);
            if (result != 0) return LastError = static_cast<std::int16_t>(result);
        }
        return 0;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    dbf::close_index(*this);
    dbf::forget_code_page(*this);
    dbf::close_data_file(*this);
    delete[] Fields;
    delete[] RecBuf;
    // Cleared pointers let a second close delete nothing.
    Fields = RecBuf = nullptr;
    FieldCount = 0;
    return 0;
}

// password is both input and output: it must have room for 20 bytes, because a typed password is
// written back into it. Null uses a local buffer, and the typed text is then lost to the caller.
extern "C" int MYPXTBLOPEN(const char* tableName, unsigned* tableHandle, int indexId, int openFlag, char* password,
                           int askPassword) {
    if (tableHandle) *tableHandle = 0;
    char none[20] = {};
    if (!password) password = none;
    int has_password = 0;
    engine::is_protected(tableName, &has_password);
    engine::TableHandle table = 0;
    // The first try submits no password, so a table that opens without one never leads to a
    // question.
    int result = engine::open_table(tableName, &table, indexId, openFlag);
    if (table != 0) {
        if (tableHandle) *tableHandle = table;
        return result;
    }
    for (;;) {
        if (has_password) engine::submit_password(password);
        result = engine::open_table(tableName, &table, indexId, openFlag);
        // Only missing rights lead to asking again, and only if askPassword is set; success or
        // another error ends the loop.
        if (result != engine::kErrInsufficientRights || !askPassword) break;
        char typed[20] = {};
        if (!ask_password(typed)) break;
        // The refused password is withdrawn before its text is overwritten, since withdrawing
        // needs that text.
        if (has_password) engine::withdraw_password(password);
        std::strncpy(password, typed, 19);
        password[19] = 0;
    }
    // After a final failure or a cancelled dialog, the last password submitted is withdrawn as
    // well; after success it stays until Close_File.
    if (table == 0 && has_password) engine::withdraw_password(password);
    if (tableHandle) *tableHandle = table;
    return result;
}
