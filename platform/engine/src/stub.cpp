// Placeholder bodies until the engine lands.
#include <tarvello/platform/engine/engine.h>
#include <limits>
namespace engine {
// Gives kErrNotInitialized whatever the name or mode, and the functions from here down to
// encode_date answer with that same code without looking at their arguments. A caller that goes on
// only after a 0 from start therefore stops here.
int start(const char* clientName, int mode) { return kErrNotInitialized; }
int stop() { return kErrNotInitialized; }
// Nothing is written through table, so the caller's variable keeps its old value. Set it to 0
// before the call: handle 0 means none, and a stale number could pass for an open table.
int open_table(const char* name, TableHandle* table, int indexId, int saveEveryChange) { return kErrNotInitialized; }
int close_table(TableHandle table) { return kErrNotInitialized; }
int create_table(const char* name, int fieldCount, const char* const* names, const char* const* types) { return kErrNotInitialized; }
int empty_table(const char* name) { return kErrNotInitialized; }
// The flag is left as it was, so it means something only after a return of 0.
int table_exists(const char* name, int* exists) { return kErrNotInitialized; }
int table_name(TableHandle table, int size, char* out) { return kErrNotInitialized; }
int is_protected(const char* name, int* isProtected) { return kErrNotInitialized; }
int submit_password(const char* password) { return kErrNotInitialized; }
int withdraw_password(const char* password) { return kErrNotInitialized; }
int protect_table(const char* name, const char* password) { return kErrNotInitialized; }
int add_index(const char* name, int fieldCount, const FieldHandle* fields, int mode) { return kErrNotInitialized; }
int drop_index(const char* name, int indexId) { return kErrNotInitialized; }
int map_composite_index(const char* name, int fieldCount, const FieldHandle* fields, const char* indexName, int caseMode, int* indexId) { return kErrNotInitialized; }
int describe_index_file(const char* fileName, char* indexName, int* fieldCount, int* caseFlag, FieldHandle* fields, int* indexId) { return kErrNotInitialized; }
int key_field_count(TableHandle table, int* count) { return kErrNotInitialized; }
int lock_table(TableHandle table, int kind) { return kErrNotInitialized; }
int unlock_table(TableHandle table, int kind) { return kErrNotInitialized; }
int lock_by_name(const char* name, int kind) { return kErrNotInitialized; }
int unlock_by_name(const char* name, int kind) { return kErrNotInitialized; }
// No buffer is made and the handle variable is not touched, so there is nothing to give to
// free_record after this return.
int new_record(TableHandle table, RecordHandle* record) { return kErrNotInitialized; }
int free_record(RecordHandle record) { return kErrNotInitialized; }
int blank_record(RecordHandle record) { return kErrNotInitialized; }
int copy_record(RecordHandle from, RecordHandle to) { return kErrNotInitialized; }
int read_record(TableHandle table, RecordHandle record) { return kErrNotInitialized; }
int insert_record(TableHandle table, RecordHandle record) { return kErrNotInitialized; }
int update_record(TableHandle table, RecordHandle record) { return kErrNotInitialized; }
int delete_record(TableHandle table) { return kErrNotInitialized; }
int goto_record(TableHandle table, std::int32_t recordNumber) { return kErrNotInitialized; }
int first_record(TableHandle table) { return kErrNotInitialized; }
// A helper that moves to the last record before asking for its number, as count_of in
// changes_test.cpp does, gets its failure here and returns 0 without reaching
// current_record_number.
int last_record(TableHandle table) { return kErrNotInitialized; }
int next_record(TableHandle table) { return kErrNotInitialized; }
int previous_record(TableHandle table) { return kErrNotInitialized; }
int current_record_number(TableHandle table, std::int32_t* recordNumber) { return kErrNotInitialized; }
int find_key(TableHandle table, RecordHandle record, int keyFieldCount, int mode) { return kErrNotInitialized; }
int find_field(TableHandle table, RecordHandle record, FieldHandle field, int mode) { return kErrNotInitialized; }
int field_count(TableHandle table, int* count) { return kErrNotInitialized; }
int field_handle(TableHandle table, const char* name, FieldHandle* field) { return kErrNotInitialized; }
int field_type(TableHandle table, FieldHandle field, int size, char* out) { return kErrNotInitialized; }
int field_name(TableHandle table, FieldHandle field, int size, char* out) { return kErrNotInitialized; }
int get_short(RecordHandle record, FieldHandle field, std::int16_t* value) { return kErrNotInitialized; }
int get_double(RecordHandle record, FieldHandle field, double* value) { return kErrNotInitialized; }
// The out buffer does not even get a terminating zero, so check the return code before reading it
// as a string.
int get_text(RecordHandle record, FieldHandle field, int size, char* out) { return kErrNotInitialized; }
int get_date(RecordHandle record, FieldHandle field, DayNumber* value) { return kErrNotInitialized; }
int put_short(RecordHandle record, FieldHandle field, std::int16_t value) { return kErrNotInitialized; }
int put_double(RecordHandle record, FieldHandle field, double value) { return kErrNotInitialized; }
int put_text(RecordHandle record, FieldHandle field, const char* value) { return kErrNotInitialized; }
int put_date(RecordHandle record, FieldHandle field, DayNumber value) { return kErrNotInitialized; }
// Needs no handle, yet gives the same code as the calls that do; month, day and year stay unset.
int decode_date(DayNumber date, int* month, int* day, int* year) { return kErrNotInitialized; }
int encode_date(int month, int day, int year, DayNumber* date) { return kErrNotInitialized; }
// Minus infinity compares below any finite double, so a blank comes first in plain ascending order
// and no finite number can be mistaken for it. blank_value in types.cpp takes its marker for
// Number and Currency from here.
double blank_double() { return -std::numeric_limits<double>::infinity(); }
// Equality is enough because an infinity equals itself: minus infinity gives 1, while 0.0, plus
// infinity and NaN give 0. A NaN marker would not work with this test, as NaN differs even from
// itself.
int is_blank_double(double v) { return v == blank_double(); }
// The code is ignored, so 0 gets this text too. The result is a string literal: it stays valid for
// the whole run and must not be freed or changed.
const char* code_text(int) { return "Undefined errorcode"; }
}
