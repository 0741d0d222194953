// The table engine: typed tables with a primary key, secondary indexes,
// record buffers, cursors, finds, passwords and locks shared between
// processes. It is the engine that the record source library, the print log
// and the login library build on; each function below is one numbered engine
// operation (the number stands in the comment before it) with the arguments
// those callers pass.
//
// Tables. A table is named by a path without extension, "DIR/NAME"; it is
// stored in DIR/NAME.db (a trailing ".db" in the name, any case, is
// ignored; an existing file is also found ignoring the case of its last
// component). Fields are numbered from 1; a field handle is the field's
// number. Field types, as type texts: "An" text of at most n bytes
// (1 <= n <= 255; longer texts are cut to n bytes, never split inside a
// UTF-8 character), "N" number, "$" currency, "D" date, "S" short integer,
// "M" or "Mn" text memo (any length, not indexable or searchable).
// Type letters are accepted in either case and reported in upper case.
//
// Tables on a server. When KORVANE.INI names a PostgreSQL server (section
// "Database", key "Server", a libpq connection string), the tables of the
// directories listed in "ServerDirectories" (separated by ':'; every table
// when that key is missing) live on that server instead, under their
// absolute path, so every workstation naming the same path uses the same
// table; their descriptor files stay beside the path as above. "sqlite:PATH"
// and "server:PATH" name the file or the server's table whatever the
// setting says. The setting is read by start(). Everything below holds on
// both; a server table's locks are the server's, so they hold between
// workstations. Changes by other workstations are seen at the next move or
// read that comes at least a millisecond after this process last heard
// from the server (a walk reads ahead in batches; it asks the server about
// others' changes once a millisecond, not before every record). An operation whose connection to the server is lost answers
// kErrDriveNotReady (1), and so does every later operation on tables opened
// before (their locks went with the connection); the next open connects
// again. Failing to connect answers kErrNetLogin (98). No operation waits
// on the server without bound.
//
// Blank values. Every field may be blank: a blank record buffer holds blanks
// only. Blank short = kBlankShort, blank date = kBlankDate, blank number or
// currency = blank_double() (is_blank_double tells), blank text = "".
// In every order blanks sort before all other values; texts compare byte by
// byte (case matters), numbers and dates by value.
//
// Keys and indexes. The primary key is the first k fields (k = 0: no key;
// records then stand in insertion order); key values are unique. Index ids:
// 0 = the primary order, n (a field number) = the single-field secondary
// index on field n, 256 + n = composite secondary index n. Each secondary
// index has a descriptor file beside the table: DIR/NAME.xNN for field NN
// (two decimal digits or more: .x03, .x12, .x105), DIR/NAME.xgN for
// composite index N (N in lower-case hexadecimal: .xg1, .xga). A table whose
// registered secondary index has lost its descriptor file fails to open with
// kErrIndexNotFound (121); dropping and adding the index again repairs it.
//
// Cursors. A table is opened on one index; its records are numbered 1..count
// in that index's order (ties in a secondary index: in insertion order).
// After an open the cursor stands on record 1 (or nowhere in an empty table).
// Moves keep the record number incrementally, so walking a whole table is
// linear; going to a record number and the finds may count.
//
// Sharing. Several processes may use one table at once: each open table holds
// a shared lock; structural changes (create, empty, add or drop an index,
// protect) need the table exclusively: they answer kErrTableBusy (118) while
// any other open handle (in this or another process) exists, and an open
// that meets a structural change in progress waits up to one second for it
// to end, then answers kErrTableLocked (119). Changes (insert, update,
// delete) from any number of handles and processes at once wait their turn
// and succeed: writers queue for the table, one change at a time, so none
// fails because others keep writing.
// Every change is committed when the call returns; changes made by others
// are seen at the next move or read. A process killed at any moment loses at
// most the change it was making.
// The locks and the change stamp that tells cursors of others' changes live
// in DIR/NAME.lck. Another program cutting that file short does no harm (it
// is repaired at its next use). Deleting it while the table is open
// anywhere is not supported: handles opened before keep their locks on the
// deleted file until they close, so until then they keep no structural
// change of a process that opens afresh out, and cursors of the old and
// the new handles may miss each other's changes. A writer killed after committing a
// change but before announcing it leaves that change unseen by cursors of
// others that had already read around it, until the next change.
//
// Passwords. A protected table keeps a one-way hash of its password. Opening
// it needs a matching password among those submitted by this process
// (submit_password), else kErrInsufficientRights (21).
//
// Threads and processes. One engine per process, used from one thread at a
// time (calls are serialised internally). Handles do not cross fork(): a
// child process calls start() before anything else; that leaves what it
// inherited (the parent's tables and locks) alone and starts afresh.
//
// Results. Every operation returns 0 on success or one of the codes below;
// out parameters are written only on success, except that the handles and
// flags an operation gives out (*table, *record, *exists, *has_password) are
// set to 0 when it fails. Text outputs are always zero-terminated when size > 0; a text
// that does not fit is cut to size - 1 bytes and kErrBufferTooSmall (117) is
// returned. Invalid pointers other than null are the caller's fault.
#pragma once

#include <cstdint>

#include <tarvello/platform/engine/platform_engine_export.h>

namespace engine {

using TableHandle = std::uint16_t;   // 0 = no table
using RecordHandle = std::uint16_t;  // 0 = no record buffer
using FieldHandle = std::uint16_t;   // field number; 256 + n: composite index n
using DayNumber = std::int32_t;      // days since 31 December of 1 BC (1 January 1 = 1)

// Blank values.
inline constexpr std::int16_t kBlankShort = -32768;
inline constexpr DayNumber kBlankDate = INT32_MIN;  // 0x80000000
PLATFORM_ENGINE_EXPORT double blank_double();
// Operation 86: nonzero when value is the blank number.
PLATFORM_ENGINE_EXPORT int is_blank_double(double value);

// Limits.
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxKeyFields = 16;    // fields of one key or composite index
inline constexpr int kNameBufferSize = 26;  // field and index names: at most 25 bytes
inline constexpr int kCompositeBase = 256;  // index id of composite index n = 256 + n
inline constexpr int kMaxComposite = 255;

// Index modes of add_index.
inline constexpr int kIndexPrimary = 0;
inline constexpr int kIndexSecondary = 1;  // same as kIndexSecondaryMaintained
inline constexpr int kIndexSecondaryMaintained = 2;

// Find modes.
inline constexpr int kFindFirst = 0;    // first equal record in the current order
inline constexpr int kFindNext = 1;     // next equal record after the current one
inline constexpr int kFindNearest = 2;  // equal, else nearest (kErrRecordNotFound)

// Lock kinds.
inline constexpr int kLockByName = 1;  // lock_by_name: a mutex between processes
inline constexpr int kLockShared = 2;  // lock_table: the shared table lock

// Result codes and their texts (code_text).
inline constexpr int kOk = 0;
inline constexpr int kErrDriveNotReady = 1;
inline constexpr int kErrDirectoryNotFound = 2;
inline constexpr int kErrFileBusy = 3;
inline constexpr int kErrFileLocked = 4;
inline constexpr int kErrFileNotFound = 5;
inline constexpr int kErrTableCorrupted = 6;
inline constexpr int kErrPrimaryIndexCorrupted = 7;
inline constexpr int kErrPrimaryIndexOutOfDate = 8;
inline constexpr int kErrRecordLocked = 9;
inline constexpr int kErrSharingViolation = 10;
inline constexpr int kErrSharingViolation2 = 11;
inline constexpr int kErrNoAccessToDirectory = 12;
inline constexpr int kErrSortOrderDifferent = 13;
inline constexpr int kErrSingleUserShared = 14;
inline constexpr int kErrMultipleNetFiles = 15;
inline constexpr int kErrDirectoryInUse = 16;
inline constexpr int kErrInsufficientRights = 21;
inline constexpr int kErrTableWriteProtected = 22;
inline constexpr int kErrTypeMismatch = 30;
inline constexpr int kErrOutOfRange = 31;
inline constexpr int kErrInvalidArgument = 33;
inline constexpr int kErrOutOfMemory = 40;
inline constexpr int kErrDiskFull = 41;
inline constexpr int kErrRecordDeleted = 50;  // another user deleted the record
inline constexpr int kErrBlobOpenMode = 51;
inline constexpr int kErrBlobAlreadyOpen = 52;
inline constexpr int kErrBlobOffset = 53;
inline constexpr int kErrBlobSize = 54;
inline constexpr int kErrBlobModified = 55;
inline constexpr int kErrBlobCorrupted = 56;
inline constexpr int kErrIndexOnBlob = 57;
inline constexpr int kErrBlobHandle = 59;
inline constexpr int kErrSearchOnBlob = 60;
inline constexpr int kErrNoFileHandles = 70;
inline constexpr int kErrNoTableHandles = 72;
inline constexpr int kErrInvalidDate = 73;
inline constexpr int kErrInvalidFieldName = 74;
inline constexpr int kErrInvalidFieldHandle = 75;
inline constexpr int kErrInvalidTableHandle = 76;
inline constexpr int kErrNotInitialized = 78;
inline constexpr int kErrPreviousFatal = 79;
inline constexpr int kErrStructuresDiffer = 81;
inline constexpr int kErrAlreadyInitialized = 82;
inline constexpr int kErrTableOpen = 83;
inline constexpr int kErrNoTempNames = 86;
inline constexpr int kErrRecordNotFound = 89;
inline constexpr int kErrVersion = 92;
inline constexpr int kErrOldTable = 93;
inline constexpr int kErrTableIndexed = 94;
inline constexpr int kErrTableNotIndexed = 95;
inline constexpr int kErrIndexOutOfDate = 96;
inline constexpr int kErrKeyViolation = 97;
inline constexpr int kErrNetLogin = 98;
inline constexpr int kErrInvalidTableName = 99;
inline constexpr int kErrEndOfTable = 101;
inline constexpr int kErrStartOfTable = 102;
inline constexpr int kErrNoRecordHandles = 103;
inline constexpr int kErrInvalidRecordHandle = 104;
inline constexpr int kErrEmptyTable = 105;
inline constexpr int kErrInvalidLockCode = 106;
inline constexpr int kErrNotNetInit = 107;
inline constexpr int kErrInvalidFileName = 108;
inline constexpr int kErrInvalidUnlock = 109;
inline constexpr int kErrInvalidLockHandle = 110;
inline constexpr int kErrTooManyLocks = 111;
inline constexpr int kErrInvalidSortOrder = 112;
inline constexpr int kErrInvalidNetType = 113;
inline constexpr int kErrInvalidDirectory = 114;
inline constexpr int kErrTooManyPasswords = 115;
inline constexpr int kErrInvalidPassword = 116;
inline constexpr int kErrBufferTooSmall = 117;
inline constexpr int kErrTableBusy = 118;
inline constexpr int kErrTableLocked = 119;
inline constexpr int kErrTableNotFound = 120;
inline constexpr int kErrIndexNotFound = 121;
inline constexpr int kErrIndexCorrupted = 122;
inline constexpr int kErrDiskWriteProtected = 124;
inline constexpr int kErrRecordTooBig = 125;
inline constexpr int kErrGeneral = 126;
inline constexpr int kErrNoStack = 127;
inline constexpr int kErrTableFull = 128;
inline constexpr int kErrNoSwapBuffer = 129;
inline constexpr int kErrSqlReplica = 130;
inline constexpr int kErrTooManyClients = 131;
inline constexpr int kErrExceedsLimits = 132;
inline constexpr int kErrNoRemapSlots = 133;
inline constexpr int kErrShareNotLoaded = 134;
inline constexpr int kErrRealMode = 135;
inline constexpr int kErrNonMaintainedIndex = 136;
inline constexpr int kErrLockTimeout = 137;

// The English text of a result code ("Key violation" for 97); "Undefined
// errorcode" for a code without a text. The text is static.
PLATFORM_ENGINE_EXPORT const char* code_text(int code);

// ---- start and stop ------------------------------------------------------

// 84: starts the engine for this process. client_name is only remembered;
// mode is accepted as given (the callers pass 2). kErrAlreadyInitialized when
// started twice. Every other operation answers kErrNotInitialized (78) before
// start and after stop.
PLATFORM_ENGINE_EXPORT int start(const char* client_name, int mode);
// 4: closes every open table, frees every record buffer, drops every
// submitted password and lock. kErrNotInitialized when not started.
PLATFORM_ENGINE_EXPORT int stop();

// ---- tables --------------------------------------------------------------

// 8: opens table name on index indexId (0, a field number with a secondary
// index, or 256 + n) and stores its handle in *table (0 whenever it fails).
// Every change is saved when its call returns and survives the process; it
// is also flushed to the disk at once, so it survives a power loss too. (With
// the environment variable TARVELLO_ENGINE_SYNCHRONOUS=normal, table files
// flush at once only for save_every_change nonzero: faster, but a power
// loss may take back the last changes of the others.)
// Fails with kErrTableNotFound (120), kErrTableCorrupted (6) for a file that
// is not a table of this engine, kErrInsufficientRights (21) for a protected
// table without a matching submitted password, kErrIndexNotFound (121) when
// indexId names no index or a registered index has lost its descriptor,
// kErrTableLocked (119) when another's structural change lasts beyond one
// second,
// kErrNoTableHandles (72).
PLATFORM_ENGINE_EXPORT int open_table(const char* name, TableHandle* table, int indexId, int save_every_change);
// 9: closes the table, its locks and the record buffers made for it.
PLATFORM_ENGINE_EXPORT int close_table(TableHandle table);
// 10: creates table name with num_fields fields (names[i], types[i]); an
// existing table of this engine is replaced (records, key, indexes and
// password are gone), a file that is not one is left alone
// (kErrTableCorrupted). Field names: 1 to 25 bytes, no control characters,
// no leading blank, unique ignoring case (kErrInvalidFieldName); type texts
// as described above (kErrInvalidArgument for others). Ids handed out by
// map_composite_index for this table before are written into it.
PLATFORM_ENGINE_EXPORT int create_table(const char* name, int num_fields, const char* const* names,
                                        const char* const* types);
// 11: deletes all records of table name (structural: exclusive).
PLATFORM_ENGINE_EXPORT int empty_table(const char* name);
// 53: *exists = 1 when table name exists (its file is there and not empty),
// else 0. The result is 0 unless name is invalid.
PLATFORM_ENGINE_EXPORT int table_exists(const char* name, int* exists);
// Where table name is stored, as a text for people: "file DIR/NAME.db", or
// "server table tarvello.tN (DATABASE as USER on ADDRESS)" for a table on
// the database server. kErrTableNotFound when it does not exist.
PLATFORM_ENGINE_EXPORT int table_location(const char* name, int size, char* out);
// 54: the name of an open table as it was given to open_table.
PLATFORM_ENGINE_EXPORT int table_name(TableHandle table, int size, char* out);

// ---- passwords -----------------------------------------------------------

// 48: *has_password = 1 when table name has a password, else 0.
PLATFORM_ENGINE_EXPORT int is_protected(const char* name, int* has_password);
// 49: keeps password (1 to 255 bytes) for later opens of this process.
// kErrTooManyPasswords beyond 64 passwords.
PLATFORM_ENGINE_EXPORT int submit_password(const char* password);
// 50: forgets one submission of password; kErrInvalidPassword when it was
// not submitted. Open tables stay open.
PLATFORM_ENGINE_EXPORT int withdraw_password(const char* password);
// 51: protects table name with password (structural). A protected table
// needs a matching submitted password for this too.
PLATFORM_ENGINE_EXPORT int protect_table(const char* name, const char* password);

// ---- keys and indexes ----------------------------------------------------

// 42: builds an index of table name (structural). mode kIndexPrimary: the
// key is fields 1..num_fields, so fields must be 1, 2, ..., num_fields
// (kErrInvalidArgument otherwise); kErrKeyViolation when existing records
// have equal keys (the table keeps its old key). mode
// kIndexSecondary or kIndexSecondaryMaintained: num_fields 1 and fields[0]
// a field number (single-field index) or 256 + n, a composite index mapped
// with map_composite_index. An existing index of the same id is rebuilt.
PLATFORM_ENGINE_EXPORT int add_index(const char* name, int num_fields, const FieldHandle* fields, int mode);
// 43: drops index indexId (0 = the primary key) of table name, with its
// descriptor file (structural). kErrIndexNotFound when there is none.
PLATFORM_ENGINE_EXPORT int drop_index(const char* name, int indexId);
// 79: hands out the id (256 + n) of composite index indexName over the
// num_fields (2..kMaxKeyFields) fields of table name, without building it;
// the same name always gets the same id for a table. The table need not
// exist yet: ids asked for before create_table are kept by this process and
// written into the table when it is created. case_mode must be 0 (case
// matters). kErrInvalidArgument when indexName is known with other fields.
PLATFORM_ENGINE_EXPORT int map_composite_index(const char* name, int num_fields, const FieldHandle* fields,
                                               const char* indexName, int case_mode, int* indexId);
// 80: reads a descriptor file (NAME.xNN or NAME.xgN). indexName gets the
// index name (kNameBufferSize bytes; a single-field index is named after its
// field), *num_fields its field count, *case_flag 0, fields[] its field
// numbers (room for kMaxKeyFields), *indexId its id. kErrFileNotFound when
// the file is missing, kErrIndexCorrupted when it is not a descriptor.
PLATFORM_ENGINE_EXPORT int describe_index_file(const char* file_name, char* indexName, int* num_fields, int* case_flag,
                                               FieldHandle* fields, int* indexId);
// The descriptor file of index indexId (a field number, or 256 + n) of
// table name, where this engine writes it: "DIR/NAME.xNN" or
// "DIR/NAME.xgN", NAME as the table's file is found (a trailing ".db"
// dropped, the case of an existing file kept). The index need not exist.
// kErrInvalidArgument for an id that names no secondary index (0, 256, 512).
PLATFORM_ENGINE_EXPORT int index_file_name(const char* name, int indexId, int size, char* out);
// 58: *count = the number of key fields of the open table (0: no key).
PLATFORM_ENGINE_EXPORT int key_field_count(TableHandle table, int* count);

// ---- locks ---------------------------------------------------------------

// 67: takes the table lock of kind (kLockShared only, else
// kErrInvalidLockCode). Counted; every open already holds the shared lock.
PLATFORM_ENGINE_EXPORT int lock_table(TableHandle table, int kind);
// 68: releases one lock_table; kErrInvalidUnlock when none is held.
PLATFORM_ENGINE_EXPORT int unlock_table(TableHandle table, int kind);
// 65: takes the lock of kind kLockByName on name (usually the table name
// followed by ".DB"; the table need not exist): a mutex between processes.
// Waits a short while (about 50 ms) for another holder, then answers
// kErrLockTimeout (137); callers ask again. Nested requests of this process
// are counted. The lock ends with unlock_by_name, stop or process exit.
PLATFORM_ENGINE_EXPORT int lock_by_name(const char* name, int kind);
// 66: releases one lock_by_name; kErrInvalidUnlock when not held.
PLATFORM_ENGINE_EXPORT int unlock_by_name(const char* name, int kind);

// ---- record buffers and records ------------------------------------------

// 19: a new, blank record buffer for the open table.
PLATFORM_ENGINE_EXPORT int new_record(TableHandle table, RecordHandle* record);
// 20: frees a record buffer.
PLATFORM_ENGINE_EXPORT int free_record(RecordHandle record);
// 21: blanks every field of a record buffer.
PLATFORM_ENGINE_EXPORT int blank_record(RecordHandle record);
// 22: copies buffer from into buffer to; kErrStructuresDiffer unless both
// have the same fields.
PLATFORM_ENGINE_EXPORT int copy_record(RecordHandle from, RecordHandle to);
// 23: reads the current record into the buffer. kErrEmptyTable when there
// is no current record, kErrRecordDeleted when another deleted it (the
// cursor then stays at its place in the order).
PLATFORM_ENGINE_EXPORT int read_record(TableHandle table, RecordHandle record);
// 16: inserts the buffer as a new record; the cursor stands on it.
// kErrKeyViolation when its key is already present.
PLATFORM_ENGINE_EXPORT int insert_record(TableHandle table, RecordHandle record);
// 18: writes the buffer over the current record; the cursor stays on that
// record (in its new place when its order values changed).
PLATFORM_ENGINE_EXPORT int update_record(TableHandle table, RecordHandle record);
// 41: deletes the current record; the cursor goes to the next record, or to
// the last one when the deleted record was the last.
PLATFORM_ENGINE_EXPORT int delete_record(TableHandle table);
// Makes the inserts, updates and deletes through this handle that follow,
// up to end_changes, one transaction: all of them are kept or none, and
// other handles and programs see none of them before end_changes commits.
// The table's other writers wait meanwhile (and answer kErrTableBusy when
// it lasts longer than their wait). kErrInvalidArgument when changes are
// already begun on the handle.
PLATFORM_ENGINE_EXPORT int begin_changes(TableHandle table);
// Ends the changes begun: commit nonzero keeps them all, 0 drops them all
// (and so does closing the handle first). kErrInvalidArgument when none
// were begun; a failed commit drops them all and gives its code.
PLATFORM_ENGINE_EXPORT int end_changes(TableHandle table, int commit);

// ---- cursor --------------------------------------------------------------

// 36: goes to record number record_number (1..count) of the current order;
// kErrOutOfRange otherwise (the cursor stays).
PLATFORM_ENGINE_EXPORT int goto_record(TableHandle table, std::int32_t record_number);
// 37, 38: first, last record; kErrEmptyTable in an empty table.
PLATFORM_ENGINE_EXPORT int first_record(TableHandle table);
PLATFORM_ENGINE_EXPORT int last_record(TableHandle table);
// 39: next record; kErrEndOfTable (101) past the last (the cursor stays).
PLATFORM_ENGINE_EXPORT int next_record(TableHandle table);
// 40: previous record; kErrStartOfTable (102) before the first.
PLATFORM_ENGINE_EXPORT int previous_record(TableHandle table);
// 55: *record_number = the current record's number in the current order;
// kErrEmptyTable when there is no current record.
PLATFORM_ENGINE_EXPORT int current_record_number(TableHandle table, std::int32_t* record_number);

// 46: finds by the first num_key_fields (1..key field count) fields of the
// primary key, their values taken from the buffer. 47: finds by one field,
// or by all fields of composite index 256 + n. Modes: kFindFirst the first
// record of the current order whose values are equal; kFindNext the next
// such record after the current one; kFindNearest the first equal record,
// else the record with the smallest values above the searched ones (ties in
// the current order), answering kErrRecordNotFound (89); with no record
// above them the cursor goes to the last record and kErrEndOfTable (101)
// is answered (also in an empty table). Modes 0 and 1 answer 89 and leave
// the cursor when nothing is equal. kErrTableNotIndexed (95) for 46 on a
// table without key; kErrSearchOnBlob for a memo field.
PLATFORM_ENGINE_EXPORT int find_key(TableHandle table, RecordHandle record, int num_key_fields, int mode);
PLATFORM_ENGINE_EXPORT int find_field(TableHandle table, RecordHandle record, FieldHandle field, int mode);

// ---- fields --------------------------------------------------------------

// 57: *count = number of fields.
PLATFORM_ENGINE_EXPORT int field_count(TableHandle table, int* count);
// 59: the handle of field name (exact name first, then ignoring case), or
// 256 + n for the name of composite index n of the table;
// kErrInvalidFieldName when there is none.
PLATFORM_ENGINE_EXPORT int field_handle(TableHandle table, const char* name, FieldHandle* field);
// 60: the type text of a field ("A20", "N", "$", "D", "S", "M").
PLATFORM_ENGINE_EXPORT int field_type(TableHandle table, FieldHandle field, int size, char* out);
// 61: the name of a field.
PLATFORM_ENGINE_EXPORT int field_name(TableHandle table, FieldHandle field, int size, char* out);

// Field values in record buffers. Each get/put checks the field's type:
// short ("S"), double ("N", "$"), text ("A", "M"), date ("D");
// kErrTypeMismatch (30) otherwise, kErrInvalidFieldHandle for a field
// number out of range. Blank fields give the blank values.
// 30, 31, 33, 34:
PLATFORM_ENGINE_EXPORT int get_short(RecordHandle record, FieldHandle field, std::int16_t* value);
PLATFORM_ENGINE_EXPORT int get_double(RecordHandle record, FieldHandle field, double* value);
PLATFORM_ENGINE_EXPORT int get_text(RecordHandle record, FieldHandle field, int size, char* out);
PLATFORM_ENGINE_EXPORT int get_date(RecordHandle record, FieldHandle field, DayNumber* value);
// 24, 25, 27, 28. put_double: infinities and NaN other than the blank value
// give kErrOutOfRange; put_date: a day number outside 1 January 1 to
// 31 December 9999 (other than kBlankDate) gives kErrInvalidDate; put_text
// cuts to the field length.
PLATFORM_ENGINE_EXPORT int put_short(RecordHandle record, FieldHandle field, std::int16_t value);
PLATFORM_ENGINE_EXPORT int put_double(RecordHandle record, FieldHandle field, double value);
PLATFORM_ENGINE_EXPORT int put_text(RecordHandle record, FieldHandle field, const char* value);
PLATFORM_ENGINE_EXPORT int put_date(RecordHandle record, FieldHandle field, DayNumber value);

// ---- dates ---------------------------------------------------------------

// 44: a day number to month (1..12), day (1..31) and year (1..9999);
// kErrInvalidDate for kBlankDate and numbers outside that range.
PLATFORM_ENGINE_EXPORT int decode_date(DayNumber date, int* month, int* day, int* year);
// 45: month, day and year to a day number (proleptic Gregorian calendar);
// kErrInvalidDate for a day that does not exist.
PLATFORM_ENGINE_EXPORT int encode_date(int month, int day, int year, DayNumber* date);

}  // namespace engine
