// The print log's own table layer: the print log table as a model without
// GUI. It opens (or creates or repairs) a log once, finds the numbers of its
// six fields by name once per open, and reads and writes whole log records
// through them; recording, the browser, printing and the demo log all go
// through it, so each piece of the log's layout is known here and in
// tables.h alone.
//
// A LogTable holds one engine handle on the table and one record buffer,
// with the system table password submitted while it is open; a table that
// does not open goes through the record layer's open (OpenLogTable: its
// error box, the question whether to create it, the repair) and is then
// opened.
//
// Numbers of the print log are whole 32-bit numbers: a stored value outside
// that range reads as the nearest end of it, a blank as 0. Texts are UTF-8
// and are cut by the engine to their field's width.
#pragma once

#include "tables.h"

#include <tarvello/platform/engine/engine.h>

#include <string>

class TWindowsObject;

namespace runlog {

// One job of the print log.
struct LogRecord {
    engine::DayNumber date = 0;  // "Datum"
    std::string time;            // "Ura", HH:MM:SS
    long id = 0;                 // "Id"
    std::string user;            // "User"
    std::string label;           // "Label name"
    long quantity = 0;           // "Quantity"
};

// The field numbers of an open print log, found by name.
struct LogFieldNumbers {
    engine::FieldHandle datum = 0;
    engine::FieldHandle ura = 0;
    engine::FieldHandle id = 0;
    engine::FieldHandle user = 0;
    engine::FieldHandle label = 0;
    engine::FieldHandle quantity = 0;

    // The number of the field named `field` (kDatum ... kQuantity); 0 for
    // another name.
    engine::FieldHandle of(const char* field) const;
};

class LogTable {
public:
    explicit LogTable(TWindowsObject* parent);
    ~LogTable();
    LogTable(const LogTable&) = delete;
    LogTable& operator=(const LogTable&) = delete;

    // Opens print log `name` in the order of field `order` (kId, kUser,
    // kLabelName, kQuantity; nullptr or "" the primary key), creating it
    // (after asking) or repairing it when it does not open. 0 when open,
    // else the record layer's code (kDeclined when the user declined to
    // create it). An open table is closed first.
    int open(const char* name, const char* order);
    // Closes the table; nothing when none is open.
    void close();
    bool is_open() const;

    // REQUIRES: is_open().
    engine::TableHandle handle() const { return table_; }
    const LogFieldNumbers& fields() const { return fields_; }
    LogLayout layout() const { return layout_; }

    // Reads the current record: 0, or the engine's code (rec unchanged).
    int read(LogRecord& rec);
    // Puts rec into the record buffer (blank texts stay blank).
    int fill(const LogRecord& rec);
    // Appends the buffer as a new record, writes it over the current record,
    // deletes the current record: 0 or the engine's code (no message shown).
    int append();
    int update();
    int remove();

    // The Id of the last record in the open order, 0 for an empty table;
    // -1 when it cannot be read.
    long last_id();
    // Goes to the job with Id `id` (the table open in "Id" order): 0 when
    // found.
    int find_id(long id);

private:
    int open_on(const char* name, int index_id);
    void resolve_fields();

    TWindowsObject* parent_;
    std::string password_;
    bool submitted_ = false;
    engine::TableHandle table_ = 0;
    engine::RecordHandle record_ = 0;
    LogFieldNumbers fields_;
    LogLayout layout_ = LogLayout::kRunlog;
    bool open_ = false;
};

// A whole number of a number field of the current record buffer: blank 0,
// others rounded as the record layer shows them and held to 32 bits; def
// when the field cannot be read.
long buffer_number(engine::RecordHandle record, engine::FieldHandle field, long def);

}  // namespace runlog
