// The walk command's loop, shared by the formats: every entry of a cursor
// in index order as "record<TAB>key", and with a data file, each key checked
// against the fields of its record.
#pragma once

#include "dbf_reader.h"
#include "format.h"

#include <tarvello/idxkit/fault.h>
#include <tarvello/recsrc/codepage.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// How the key of a record is formed from its fields (a format may write
// some field types differently); the default takes the bytes as they stand.
using RecordKey = std::function<bool(DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out)>;

// How a key is shown (the default: its text in the code page of the keys, key_text).
using ShowKey = std::function<std::string(const std::string& key)>;

// The default record key: the fields' bytes as they stand.
inline bool fields_key(DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out) {
    return dbf.key(recno, fields, out);
}

// Opens o.dbf and resolves o.field: false with a message on err.
inline bool open_dbf_fields(DbfReader& dbf, const ToolOptions& o, std::vector<int>& fields, std::ostream& err) {
    if (!dbf.open(o.dbf) || !dbf.key_fields(o.field, fields)) {
        err << "idxtool: " << dbf.error() << "\n";
        return false;
    }
    return true;
}

// The code page the keys' text is shown in: --codepage N, else the data
// file's (its language driver byte, for none the setting); -1 without either
// (keys are then shown with their bytes above ASCII escaped).
inline int key_codepage(const DbfReader* dbf, const ToolOptions& o) {
    if (o.codepage >= 0) return o.codepage;
    if (!dbf) return -1;
    const int named = recsrc::CodePageOfLanguageDriver(dbf->language_driver());
    return named ? named : recsrc::DbfCodePageSetting();
}

// A key as text: in UTF-8 from its code page (control characters and "\\"
// escaped), or printable_key without a code page.
inline std::string key_text(const std::string& key, int codepage) {
    if (codepage < 0) return printable_key(key.data(), key.size());
    std::string out;
    for (char c : recsrc::CodePageToUtf8(codepage, key)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\')
            out += printable_key(&c, 1);
        else
            out += c;
    }
    return out;
}

// After a failed call on the cursor: the cursor's fault record (where the
// read or the block checks failed, and what was wrong) as a line
// "idxtool: PATH: block 12: malformed: ...", when it holds one.
template <class Cursor>
void report_fault(const Cursor& cursor, const std::string& path, std::ostream& err) {
    if (const IndexFault& fault = cursor.fault()) err << "idxtool: " << path << ": " << fault.text() << "\n";
}

// Cursor: top() (0 success), eof(), recno(), key() (the entry pointer),
// fault() and skip(1) (1 moved, 0 at the end, negative on a failure). The
// key bytes are key_len bytes at key() + key_offset. Exit code: 0; 1 a mismatch with
// the data file or a failed step; 2 the files could not be used.
template <class Cursor>
int walk_index(Cursor& cursor, const std::string& path, std::size_t key_offset, std::size_t key_len,
               const ToolOptions& o, std::ostream& out, std::ostream& err, RecordKey record_key = nullptr,
               ShowKey show_key = nullptr) {
    DbfReader dbf;
    std::vector<int> fields;
    if (!o.dbf.empty() && !open_dbf_fields(dbf, o, fields, err)) return 2;
    if (!record_key) record_key = fields_key;
    const int codepage = key_codepage(o.dbf.empty() ? nullptr : &dbf, o);
    if (!show_key) show_key = [codepage](const std::string& key) { return key_text(key, codepage); };
    if (cursor.top()) {
        err << "idxtool: " << path << ": cannot read the tree\n";
        report_fault(cursor, path, err);
        return 2;
    }
    long entries = 0, mismatches = 0;
    std::string expect;
    std::vector<char> has_entry;
    for (bool more = !cursor.eof(); more;) {
        const std::string key(cursor.key() + key_offset, key_len);
        const long recno = cursor.recno();
        if (!o.compare_only) out << recno << "\t" << show_key(key) << "\n";
        ++entries;
        if (o.every_record && recno >= 1 && recno <= dbf.records()) {
            has_entry.resize(static_cast<std::size_t>(dbf.records()) + 1, 0);
            has_entry[static_cast<std::size_t>(recno)] = 1;
        }
        if (!fields.empty()) {
            const bool ok = record_key(dbf, recno, fields, expect);
            expect.resize(key.size(), ' ');
            if ((!ok || expect != key) && ++mismatches <= 10)
                err << "idxtool: record " << recno
                    << (ok ? ": key differs from the record's " + o.field + " \"" + show_key(expect) + "\""
                           : ": not a record of " + o.dbf)
                    << "\n";
        }
        const long moved = cursor.skip(1);
        if (moved < 0) {
            err << "idxtool: " << path << ": the walk failed after " << entries << " entries\n";
            report_fault(cursor, path, err);
            return 1;
        }
        more = moved == 1;
    }
    if (!fields.empty()) {
        long missing = 0;
        if (o.every_record) {
            has_entry.resize(static_cast<std::size_t>(dbf.records()) + 1, 0);
            for (long r = 1; r <= dbf.records(); ++r)
                if (!has_entry[static_cast<std::size_t>(r)] && ++missing <= 10)
                    err << "idxtool: record " << r << " has no entry in the index\n";
        }
        err << "idxtool: " << entries << " entries, " << dbf.records() << " records, " << mismatches << " mismatches";
        if (o.every_record) err << ", " << missing << " records without an entry";
        err << "\n";
        return mismatches || missing ? 1 : 0;
    }
    return 0;
}
