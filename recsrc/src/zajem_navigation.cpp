// Record navigation. Engine tables move the engine's cursor; dBASE files
// move RecNo only (records are read when a field is asked for), in record
// order or in the order of the index cursor.
#include "dbf_file.h"
#include "dbf_index.h"
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

using namespace recsrc;

namespace {

// RecNo after an index positioning: a cursor without an entry gives 1 and -1.
int take_cursor_record(TZajem& z, long recno) {
    z.RecNo = static_cast<std::int32_t>(recno);
    if (z.RecNo < 0) {
        z.RecNo = 1;
        return ErrDbf;
    }
    return 0;
}

std::int32_t count(const TZajem& z) {
    return static_cast<std::int32_t>(dbf::record_count(z));
}

}  // namespace

// Without an index RecNo becomes 1 whether or not the file holds a record, so a 0 from here does
// not prove that there is one to read.
int TZajem::Get_First_Rec() {
    if (Kind == kParadox) return LastError = static_cast<std::int16_t>(engine::first_record(Handle));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    dbf::Cursor cursor(*this);
    if (!cursor.present()) {
        RecNo = 1;
        return 0;
    }
    cursor.top();
    return take_cursor_record(*this, cursor.recno());
}

int TZajem::Get_Last_Rec() {
    if (Kind == kParadox) return LastError = static_cast<std::int16_t>(engine::last_record(Handle));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    dbf::Cursor cursor(*this);
    if (!cursor.present()) {
        RecNo = count(*this);
        // A negative count goes through take_cursor_record too, which turns it into RecNo 1 and
        // ErrDbf. A count of 0 is kept and returns 0.
        return RecNo < 0 ? take_cursor_record(*this, RecNo) : 0;
    }
    cursor.bottom();
    return take_cursor_record(*this, cursor.recno());
}

int TZajem::Get_Next_Rec() {
    if (Kind == kParadox) return LastError = static_cast<std::int16_t>(engine::next_record(Handle));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    dbf::Cursor cursor(*this);
    if (!cursor.present()) {
        // At the last record RecNo stays put: with 5 records, a call at 5 returns ErrDbf and
        // leaves 5.
        if (RecNo >= count(*this)) return ErrDbf;
        ++RecNo;
        return 0;
    }
    long moved = cursor.skip(1);
    RecNo = static_cast<std::int32_t>(cursor.recno());
    // A step past the last index entry leaves RecNo at the record count, which need not be the
    // record that entry pointed to.
    if (moved != 1 || RecNo < 0) {
        RecNo = count(*this);
        return ErrDbf;
    }
    return 0;
}

int TZajem::Get_Prev_Rec() {
    if (Kind == kParadox) return LastError = static_cast<std::int16_t>(engine::previous_record(Handle));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    dbf::Cursor cursor(*this);
    if (!cursor.present()) {
        if (RecNo <= 1) return ErrDbf;
        --RecNo;
        return 0;
    }
    long moved = cursor.skip(-1);
    RecNo = static_cast<std::int32_t>(cursor.recno());
    // Running off the front of the index sets RecNo to 1, whichever record comes first in key
    // order.
    if (moved != -1 || RecNo < 0) {
        RecNo = 1;
        return ErrDbf;
    }
    return 0;
}

int TZajem::Get_N_Rec(long n) {
    if (Kind == kParadox)
        return LastError = static_cast<std::int16_t>(engine::goto_record(Handle, static_cast<std::int32_t>(n)));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    // Asking for the current record succeeds before the range test, so the record count is not
    // needed for it.
    if (n == RecNo) return 0;
    // Record numbers start at 1: with 5 records, 0 and 6 are refused and RecNo keeps its old
    // value.
    if (n < 1 || n > count(*this)) return ErrDbf;
    RecNo = static_cast<std::int32_t>(n);
    return 0;
}

long TZajem::GetRecNum() {
    if (Kind == kParadox) {
        std::int32_t number = 0;
        int result = engine::current_record_number(Handle, &number);
        // The caller sees only -1, while the engine's code is left in LastError.
        if (result != 0) {
            LastError = static_cast<std::int16_t>(result);
            return -1;
        }
        return number;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    return RecNo;
}
