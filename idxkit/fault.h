// What an index cursor found wrong when a call failed on the file.
//
// When a positioning call or a change of an NDX index, an NTX index or an
// MDX tag fails because a read of the file failed or a block failed its
// checks (for NDX and NTX also the header, read again at every lock), the
// cursor keeps what it met there: the kind (I/O or malformed), where (the
// block number; for NTX the page's file offset, as ntx_check names pages),
// and a short text in the words of the checkers (ndx_check, ntx_check,
// mdx_check). The record holds the first such fault since the file was
// opened or the record was last cleared (clear_fault()), so that a walk
// that goes on after a failure still tells where the trouble began; a call
// that fails for another reason (memory, a lock refused, bad arguments)
// records nothing.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

#include <string>
#include <utility>

struct IDXKIT_EXPORT IndexFault {
    enum class Kind { none, io, malformed };

    Kind kind = Kind::none;
    // The block number (NDX, MDX) or the page's file offset (NTX; then
    // page_offset is true).
    long block = 0;
    bool page_offset = false;
    // What was wrong ("key count 300 above keys_max 50"); empty when none.
    std::string what;

    explicit operator bool() const { return kind != Kind::none; }
    // Records kind, block and what unless a fault is recorded already;
    // answers -1, the failure result, for the failing call to answer.
    int note(Kind fault_kind, long at, std::string text, bool at_page_offset = false) {
        if (kind == Kind::none) {
            kind = fault_kind;
            block = at;
            page_offset = at_page_offset;
            what = std::move(text);
        }
        return -1;
    }
    // "block 12: malformed: key count 300 above keys_max 50" ("page at
    // offset 12288: ..." for NTX, "I/O error" for the other kind); empty
    // when there is no fault.
    std::string text() const;
};
