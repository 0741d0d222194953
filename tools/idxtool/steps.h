// The steps of the open, seek and build commands that the formats share:
// the open check, the seek report, and the add loop and report of a build.
#pragma once

#include "dbf_reader.h"
#include "format.h"
#include "walk.h"

#include <tarvello/idxkit/str.h>

#include <ostream>
#include <string>
#include <vector>

// True when index opened; otherwise false with "cannot open as WHAT" on err.
template <class Index>
bool opened(const Index& index, const std::string& path, const char* what, std::ostream& err)
{
    if (index.open_ok)
        return true;
    err << "idxtool: " << path << ": cannot open as " << what << "\n";
    return false;
}

// Seeks key with cursor.seek(StrSpan) and reports where it leads: "found" or
// "not found, next" with the record and current_key() there. Exit code: 0
// found, 1 not found, 2 the tree could not be read.
template <class Cursor, class CurrentKey>
int seek_report(Cursor& cursor, const std::string& path, const std::string& key, CurrentKey current_key,
                std::ostream& out, std::ostream& err)
{
    const int r = cursor.seek(StrSpan(key.data(), static_cast<unsigned>(key.size())));
    if (r < 0) {
        err << "idxtool: " << path << ": cannot read the tree\n";
        return 2;
    }
    if (cursor.eof()) {
        out << "not found (behind the last key)\n";
        return 1;
    }
    const std::string here = current_key();
    out << (r == 0 ? "found" : "not found, next") << "\t" << cursor.recno() << "\t"
        << printable_key(here.data(), here.size()) << "\n";
    return r == 0 ? 0 : 1;
}

// True when a new index's key length lies in 1 to max; otherwise false with
// a message on err.
inline bool key_length_fits(unsigned key_len, unsigned max, std::ostream& err)
{
    if (key_len >= 1 && key_len <= max)
        return true;
    err << "idxtool: key length " << key_len << " outside 1 to " << max << "\n";
    return false;
}

// The message of a failed create: answers exit code 2.
inline int create_failed(const std::string& path, int code, std::ostream& err)
{
    err << "idxtool: " << path << ": cannot create (" << code << ")\n";
    return 2;
}

// Adds record_key of every record of dbf to target through add(StrSpan,
// recno). An add answering a code for which left_out(code) holds (a key
// already present in a unique index) counts in skipped, a success in added.
// Exit code: 0, or 2 with a message when a record cannot be read or an add
// fails.
template <class Target, class LeftOut>
int add_records(Target& target, DbfReader& dbf, const std::vector<int>& fields, const ToolOptions& o,
                const RecordKey& record_key, LeftOut left_out, long& added, long& skipped, std::ostream& err)
{
    std::string key;
    for (long recno = 1; recno <= dbf.records(); ++recno) {
        if (!record_key(dbf, recno, fields, key)) {
            err << "idxtool: " << o.dbf << ": cannot read record " << recno << "\n";
            return 2;
        }
        const int r = target.add(StrSpan(key.data(), static_cast<unsigned>(key.size())), recno);
        if (left_out(r)) {
            ++skipped;
        } else if (r) {
            err << "idxtool: adding record " << recno << " failed (" << r << ")\n";
            return 2;
        } else {
            ++added;
        }
    }
    return 0;
}

// Closes the built index and reports "PATH: WHAT N entries" with the records
// left out. Exit code: 0, or 2 when writing failed.
template <class Index>
int close_built(Index& index, const std::string& path, const std::string& what, long added, long skipped,
                std::ostream& out, std::ostream& err)
{
    if (index.close()) {
        err << "idxtool: " << path << ": writing failed\n";
        return 2;
    }
    out << path << ": " << what << added << " entries";
    if (skipped)
        out << ", " << skipped << " records with a key already present left out (unique)";
    out << "\n";
    return 0;
}

// The build of an index of one key (NDX, NTX) over the fields of dbf:
// Index::create(path, key length, o.unique, o.field), then every record's
// record_key added, a key already present in a unique index (add answers
// 20) left out. The key length must lie in 1 to max_len; opens_as names the
// format when the new file does not open. Exit code: 0, or 2 with a message.
template <class Index>
int build_one_key(const std::string& path, DbfReader& dbf, const std::vector<int>& fields, const ToolOptions& o,
                  unsigned max_len, const RecordKey& record_key, const char* opens_as, std::ostream& out,
                  std::ostream& err)
{
    const unsigned key_len = dbf.key_length(fields);
    if (!key_length_fits(key_len, max_len, err))
        return 2;
    if (int r = Index::create(path.c_str(), static_cast<int>(key_len), o.unique, o.field.c_str()))
        return create_failed(path, r, err);
    Index index(path.c_str());
    if (!opened(index, path, opens_as, err))
        return 2;
    long added = 0, skipped = 0;
    if (add_records(index, dbf, fields, o, record_key, [](int r) { return r == 20; }, added, skipped, err))
        return 2;
    return close_built(index, path, "", added, skipped, out, err);
}
