// Searching: engine tables through the engine's finds, dBASE files through
// the open index (a dBASE file without an index cannot be searched). Search
// values are UTF-8; for a dBASE file they are compared with the keys in the
// file's code page, and key texts are handed out in UTF-8.
#include "dbf_file.h"
#include "dbf_index.h"
#include "dbf_text.h"
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace recsrc;

namespace {

// Puts a UTF-8 key text, cut to keyLen bytes at a whole character, into
// keys[index].
void store_key(char** keys, int index, int keyLen, const std::string& text) {
    if (!keys || !keys[index] || keyLen < 0) return;
    std::size_t n = win::utf8_cut(text, static_cast<std::size_t>(keyLen));
    std::memcpy(keys[index], text.data(), n);
    keys[index][n] = 0;
}

// The count a list search answers for count records in its list: a full
// list answers maxCount + 1, which tells the caller that more records may
// match than the list could hold.
int full_list_mark(int count, int maxCount) {
    return count == maxCount ? maxCount + 1 : count;
}

// What a list search of its own answers: -1 when nothing was found.
int list_result(int count, int maxCount) {
    return count == 0 ? -1 : full_list_mark(count, maxCount);
}

// The record selection after askIfMany: -1 on Cancel, else the chosen
// count (marked when full).
int ask_among_many(TZajem& z, const char* field, const char* value, int partial, long* recNos, int maxCount) {
    int count = maxCount;
    if (!z.Select_Records(field, value, partial, recNos, count)) return -1;
    return full_list_mark(count, maxCount);
}

// A single-record search of a dBASE file through its open index: exact,
// the key equals value; else the first key at or after it.
int dbf_search(TZajem& z, const char* value, bool exact) {
    dbf::Cursor cursor(z);
    if (!cursor.present()) return ErrKindUnsupported;
    std::string wanted;
    if (!dbf::file_bytes(z, value, wanted)) return ErrDbf;
    if (cursor.seek(wanted.c_str()) != 0) return ErrDbf;
    if (exact && cursor.key() != wanted) return ErrDbf;
    return z.Get_N_Rec(cursor.recno());
}

// dBASE list searches (exact: every key equals value; else they begin
// with it).
int dbf_ext_search(TZajem& z, const char* field, const char* value, long* recNos, int maxCount, char** keys, int keyLen,
                   int askIfMany, bool partial) {
    dbf::Cursor cursor(z);
    if (!cursor.present()) return ErrKindUnsupported;
    std::string wanted;
    if (!dbf::file_bytes(z, value, wanted)) return -1;  // no key can hold it
    auto matches = [&](const std::string& key) {
        return partial ? key.compare(0, wanted.size(), wanted) == 0 : key == wanted;
    };
    if (cursor.seek(wanted.c_str()) != 0) return -1;
    if (!partial && cursor.key() != wanted) return -1;
    int count = 0;
    while (count < maxCount) {
        if (recNos) recNos[count] = cursor.recno();
        if (keys) store_key(keys, count, keyLen, dbf::key_text(z, cursor.key()));
        ++count;
        if (askIfMany && count == 2) return ask_among_many(z, field, value, partial ? 1 : 0, recNos, maxCount);
        if (cursor.skip(1) != 1 || !matches(cursor.key())) break;
    }
    return list_result(count, maxCount);
}

}  // namespace

// ---- engine helpers ------------------------------------------------------

namespace {

// The fields of key indexId (0 primary, 256 + n composite); false when the
// engine fails (its code in result).
bool key_fields(TZajem& z, unsigned indexId, std::vector<engine::FieldHandle>& fields, int& result) {
    fields.clear();
    if (indexId == 0) {
        int count = z.HasPrimaryIndex();
        for (int f = 1; f <= count; ++f)
            fields.push_back(static_cast<engine::FieldHandle>(f));
        result = 0;
        return true;
    }
    std::string file;
    result = composite_index_file(z, indexId, file);
    if (result != 0) return false;
    char indexName[engine::kNameBufferSize] = {};
    int count = 0, case_flag = 0, id = 0;
    engine::FieldHandle handles[engine::kMaxKeyFields] = {};
    result = engine::describe_index_file(file.c_str(), indexName, &count, &case_flag, handles, &id);
    if (result != 0) return false;
    if (count > engine::kMaxKeyFields) count = engine::kMaxKeyFields;
    fields.assign(handles, handles + count);
    return true;
}

// The text of field h of the record buffer (2 decimals); "" on a failure.
std::string field_text(TZajem& z, engine::FieldHandle h) {
    char type[10] = {};
    if (engine::field_type(z.Handle, h, sizeof type, type) != 0) return {};
    char text[256] = {};
    if (z.Field_To_String(h, type[0], sizeof text, text, 2) != 0) return {};
    return text;
}

// The record buffer saved in a copy for the length of a search and put
// back at its end.
class SavedBuffer {
public:
    explicit SavedBuffer(TZajem& z) : z_(z) {
        result_ = engine::new_record(z.Handle, &copy_);
        if (result_ == 0) result_ = engine::copy_record(z.RecHandle, copy_);
    }
    ~SavedBuffer() {
        if (result_ == 0) engine::copy_record(copy_, z_.RecHandle);
        if (copy_) engine::free_record(copy_);
    }
    SavedBuffer(const SavedBuffer&) = delete;
    SavedBuffer& operator=(const SavedBuffer&) = delete;
    int result() const { return result_; }

private:
    TZajem& z_;
    engine::RecordHandle copy_ = 0;
    int result_ = 0;
};

// Puts the engine's current record (its number, and its key text when keys
// is not null) at place count of the lists.
void collect_current(TZajem& z, const char* field, long* recNos, char** keys, int keyLen, int count) {
    std::int32_t number = 0;
    engine::current_record_number(z.Handle, &number);
    if (recNos) recNos[count] = number;
    if (keys) {
        std::vector<char> key(static_cast<std::size_t>(keyLen) + 1, 0);
        z.Get_Key_Value(field, key.data(), keyLen + 1);
        store_key(keys, count, keyLen, key.data());
    }
}

// The end of an engine list search.
int finish_list(TZajem& z, const char* field, const char* value, int partial, long* recNos, int maxCount, int count,
                bool ask) {
    if (ask) return ask_among_many(z, field, value, partial, recNos, maxCount);
    return list_result(count, maxCount);
}

// A find on an engine table by field name: through the primary key when
// field names it, else through the field's own index. The record buffer is
// filled with value first; result() is the engine's code of that.
class FieldFind {
public:
    FieldFind(TZajem& z, const char* field, const char* value)
        : z_(z), is_key_(primary_index_name() == (field ? field : "")) {
        result_ = z.Change_Field(field, value, is_key_ ? 1 : 0);
        if (result_ == 0 && !is_key_) result_ = engine::field_handle(z.Handle, field ? field : "", &handle_);
    }
    int result() const { return result_; }
    // The engine's find in mode (kFindFirst, kFindNext, kFindNearest).
    int find(int mode) {
        return is_key_ ? engine::find_key(z_.Handle, z_.RecHandle, z_.HasPrimaryIndex(), mode)
                       : engine::find_field(z_.Handle, z_.RecHandle, handle_, mode);
    }

private:
    TZajem& z_;
    bool is_key_;
    engine::FieldHandle handle_ = 0;
    int result_ = 0;
};

// Engine search frame: saves the record buffer, fills it with value,
// finds (exact, or nearest), restores the buffer.
int engine_search(TZajem& z, const char* field, const char* value, bool nearest) {
    SavedBuffer saved(z);
    if (saved.result() != 0) return saved.result();
    FieldFind finder(z, field, value);
    int result = finder.result();
    if (result != 0) return result;
    result = finder.find(nearest ? engine::kFindNearest : engine::kFindFirst);
    if (nearest && result == engine::kErrRecordNotFound && z.KeyValueMatches(field, value) == 1) result = 0;
    return result;
}

}  // namespace

int TZajem::Search_Rec(const char* field, const char* value) {
    if (Kind == kParadox) return LastError = static_cast<std::int16_t>(engine_search(*this, field, value, false));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    return dbf_search(*this, value, true);
}

int TZajem::Search_Rec(int fieldHandle, int mode) {
    if (Kind != kParadox) return ErrKindUnsupported;
    return LastError = static_cast<std::int16_t>(
               engine::find_field(Handle, RecHandle, static_cast<engine::FieldHandle>(fieldHandle), mode));
}

int TZajem::Search_Rec_Part(const char* field, char* value) {
    if (value && std::strcmp(value, "*") == 0) value[0] = 0;
    if (Kind == kParadox) return LastError = static_cast<std::int16_t>(engine_search(*this, field, value, true));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    return dbf_search(*this, value, false);
}

int TZajem::ExtSearch_Rec(const char* field, const char* value, long* recNos, int maxCount, char** keys, int keyLen,
                          int askIfMany) {
    if (is_dbf(Kind)) return dbf_ext_search(*this, field, value, recNos, maxCount, keys, keyLen, askIfMany, false);
    if (Kind != kParadox) return ErrKindUnsupported;
    int count = 0;
    bool ask = false;
    {
        SavedBuffer saved(*this);
        if (saved.result() != 0) return LastError = static_cast<std::int16_t>(saved.result());
        FieldFind finder(*this, field, value);
        int result = finder.result();
        if (result == 0) result = finder.find(engine::kFindFirst);
        while (result == 0 && count < maxCount) {
            collect_current(*this, field, recNos, keys, keyLen, count++);
            if (askIfMany && count == 2) {
                ask = true;
                break;
            }
            result = finder.find(engine::kFindNext);
        }
    }
    return finish_list(*this, field, value, 0, recNos, maxCount, count, ask);
}

int TZajem::ExtSearch_Rec_Part(const char* field, char* value, long* recNos, int maxCount, char** keys, int keyLen,
                               int askIfMany) {
    if (value && std::strcmp(value, "*") == 0) value[0] = 0;
    if (is_dbf(Kind)) return dbf_ext_search(*this, field, value, recNos, maxCount, keys, keyLen, askIfMany, true);
    if (Kind != kParadox) return ErrKindUnsupported;
    int result = 0;
    {
        SavedBuffer saved(*this);
        if (saved.result() != 0) return LastError = static_cast<std::int16_t>(saved.result());
        FieldFind finder(*this, field, value);
        result = finder.result();
        if (result == 0) result = finder.find(engine::kFindNearest);
    }
    int count = 0;
    bool ask = false;
    while ((result == 0 || result == engine::kErrRecordNotFound) && count < maxCount &&
           KeyValueMatches(field, value) == 1) {
        collect_current(*this, field, recNos, keys, keyLen, count++);
        if (askIfMany && count == 2) {
            ask = true;
            break;
        }
        result = engine::next_record(Handle);
    }
    return finish_list(*this, field, value, 1, recNos, maxCount, count, ask);
}

int TZajem::KeyMatches(unsigned indexId, const char* value) {
    if (Kind != kParadox) return 0;
    std::vector<engine::FieldHandle> fields;
    int result = 0;
    if (!key_fields(*this, indexId, fields, result)) return LastError = static_cast<std::int16_t>(result);
    std::vector<std::string> parts = split_key_value(value);
    result = engine::read_record(Handle, RecHandle);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    std::size_t n = parts.size() < fields.size() ? parts.size() : fields.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::string text = field_text(*this, fields[i]);
        if (text.compare(0, parts[i].size(), parts[i]) != 0) return 0;
    }
    return 1;
}

int TZajem::Key_To_String(unsigned indexId, char* out, int size) {
    if (Kind != kParadox) return ErrKindUnsupported;
    if (!out || size <= 0) return engine::kErrBufferTooSmall;
    out[0] = 0;
    std::vector<engine::FieldHandle> fields;
    int result = 0;
    if (!key_fields(*this, indexId, fields, result)) return LastError = static_cast<std::int16_t>(result);
    // The current record's key: read it, as KeyMatches does, rather than
    // render whatever the record buffer held since the last read.
    result = engine::read_record(Handle, RecHandle);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    std::string text;
    for (engine::FieldHandle h : fields)
        text += field_text(*this, h);
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
    return 0;
}

int TZajem::Get_Key_Value(const char* field, char* out, int size) {
    if (!out || size <= 0) return engine::kErrBufferTooSmall;
    if (Kind == kParadox) {
        int h = FieldHandle(field);
        if (h == 0 || h > 254 || h < 0) {
            unsigned id = h > 254 ? static_cast<unsigned>(h) : 0u;
            return Key_To_String(id, out, size);
        }
        int result = engine::read_record(Handle, RecHandle);
        if (result != 0) return LastError = static_cast<std::int16_t>(result);
        std::string text = field_text(*this, static_cast<engine::FieldHandle>(h));
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
        return 0;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    dbf::Cursor cursor(*this);
    if (!cursor.present()) return ErrKindUnsupported;
    // Whole characters within size bytes; terminated when there is room.
    std::string key = dbf::key_text(*this, cursor.key());
    std::size_t n = win::utf8_cut(key, static_cast<std::size_t>(size));
    std::memcpy(out, key.data(), n);
    if (n < static_cast<std::size_t>(size)) out[n] = 0;
    return 0;
}

int TZajem::KeyValueMatches(const char* field, const char* value) {
    if (Kind != kParadox) return 0;
    int h = FieldHandle(field);
    if (h == 0 || h > 254 || h < 0) return KeyMatches(h > 254 ? static_cast<unsigned>(h) : 0u, value);
    int result = engine::read_record(Handle, RecHandle);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    std::string text = field_text(*this, static_cast<engine::FieldHandle>(h));
    const std::string wanted(value ? value : "");
    return text.compare(0, wanted.size(), wanted) == 0 ? 1 : 0;
}

int TZajem::HasPrimaryIndex() {
    if (Kind == kParadox) {
        int count = 0;
        if (engine::key_field_count(Handle, &count) != 0) return 0;
        return count;
    }
    return is_dbf(Kind) ? 0 : ErrKindUnsupported;
}
