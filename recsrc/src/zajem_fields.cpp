// Field access and conversion. Engine values are typed and converted with
// the international settings; dBASE values are the stored characters in
// UTF-8.
#include "dbf_file.h"
#include "dbf_text.h"
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace recsrc;

namespace {

// Type letters that Get_Field_Data and Get_Field_Lens show for an engine table; dBASE fields are
// chosen by another test, on 'M' and system_field.
constexpr const char* kDisplayable = "AN$SD";

// The zero test matters: strchr finds the terminator when asked for 0, so without it the 0 that
// engine_type returns on failure would count as displayable.
bool displayable(char letter) {
    return letter && std::strchr(kDisplayable, letter) != nullptr;
}

// Appends text to out (size bytes, len used), always leaving a terminator.
void append(char* out, int size, int& len, const char* text) {
    int n = static_cast<int>(std::strlen(text));
    // One byte stays reserved for the terminator: with size 10 and len 7 there is room for 2, so
    // "abcd" adds "ab". A full buffer gives 0 here and keeps the terminator it already has.
    if (n > size - 1 - len) n = size - 1 - len;
    if (n <= 0) return;
    std::memcpy(out + len, text, static_cast<std::size_t>(n));
    len += n;
    out[len] = 0;
}

// The type letter of engine field h, 0 when the engine fails.
char engine_type(const TZajem& z, int h, char* type_text = nullptr) {
    char type[10] = {};
    if (engine::field_type(z.Handle, static_cast<engine::FieldHandle>(h), sizeof type, type) != 0) return 0;
    // The whole type text is copied, so type_text needs the same 10 bytes as the local buffer.
    if (type_text) std::strcpy(type_text, type);
    return type[0];
}

}  // namespace

// For dBASE the result is the type letter followed by the length, so a 'C' field of length 10
// gives "C10". fieldNo counts from 1, while the dbf helpers count from 0. Only the engine branch
// records its code in LastError.
int TZajem::FieldType(int fieldNo, int size, char* out) {
    if (Kind == kParadox)
        return LastError = static_cast<std::int16_t>(
                   engine::field_type(Handle, static_cast<engine::FieldHandle>(fieldNo), size, out));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    if (!out || size < 2 || fieldNo < 1 || fieldNo > FieldCount) return ErrDbf;
    char text[16];
    std::snprintf(text, sizeof text, "%c%u", dbf::field_type_of(*this, fieldNo - 1),
                  dbf::field_length_of(*this, fieldNo - 1));
    // A short buffer cuts the text and still returns 0: "C10" with size 3 becomes "C1".
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
    return 0;
}

int TZajem::FieldName(int fieldNo, int size, char* out) {
    if (Kind == kParadox)
        return LastError = static_cast<std::int16_t>(
                   engine::field_name(Handle, static_cast<engine::FieldHandle>(fieldNo), size, out));
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    if (!out || fieldNo < 1 || fieldNo > FieldCount) return ErrDbf;
    std::string_view name = dbf::field_name_of(*this, fieldNo - 1);
    // Unlike FieldType, a name that does not fit is refused, not cut: 10 bytes need a size of at
    // least 11.
    if (static_cast<int>(name.size()) + 1 > size) return ErrDbf;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = 0;
    return 0;
}

int TZajem::FieldHandle(const char* name) {
    if (!name) return -2;
    if (Kind == kParadox) {
        // Tested before the engine is asked, because this name stands for the whole primary key
        // and not for a field. Get_Key_Value and KeyValueMatches rely on 0 to select the key.
        if (primary_index_name() == name) return 0;
        engine::FieldHandle h = 0;
        int result = engine::field_handle(Handle, name, &h);
        if (result != 0) {
            LastError = static_cast<std::int16_t>(result);
            return -2;
        }
        return h;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    // This comparison respects case, whereas Get_Rec_Field looks a dBASE field up ignoring case.
    // The answer is the field number counted from 1.
    for (int i = 0; i < FieldCount; ++i)
        if (dbf::field_name_of(*this, i) == name) return i + 1;
    return -2;
}

// Reads the current record afresh, so in an engine table whatever String_To_Field has put into the
// record buffer without storing it is replaced. decimals affects only engine tables; dBASE text
// comes out as stored.
int TZajem::Get_Rec_Field(const char* fieldName, int size, char* out, int decimals) {
    if (Kind == kParadox) {
        int result = engine::read_record(Handle, RecHandle);
        engine::FieldHandle h = 0;
        if (result == 0) result = engine::field_handle(Handle, fieldName ? fieldName : "", &h);
        char type[10] = {};
        if (result == 0) result = engine::field_type(Handle, h, sizeof type, type);
        if (result != 0) return LastError = static_cast<std::int16_t>(result);
        return Field_To_String(h, type[0], size, out, decimals);
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    if (Handle == 0) return ErrDbf;
    if (dbf::read_record(*this) != 0) return ErrDbf;
    int i = dbf::find_field_ignoring_case(*this, fieldName);
    if (i < 0) return ErrDbf;
    return dbf::copy_field_text(*this, i, size, out);
}

// Converts from the record buffer as it stands and reads no record itself, so callers such as
// Get_Rec_Field call read_record first. 'A' text goes straight to out; the other types are
// formatted in a local buffer and copied only if they fit whole.
int TZajem::Field_To_String(unsigned fieldHandle, char type, int size, char* out, int decimals) {
    if (Kind != kParadox) return ErrKindUnsupported;
    const auto h = static_cast<engine::FieldHandle>(fieldHandle);
    char text[80] = {};
    int result = 0;
    switch (type) {
        case 'A':
            return LastError = static_cast<std::int16_t>(engine::get_text(RecHandle, h, size, out));
        case '$':
        case 'N': {
            double value = 0;
            result = engine::get_double(RecHandle, h, &value);
            if (result != 0) return LastError = static_cast<std::int16_t>(result);
            // A blank number is shown as zero, so the output does not tell it from a stored 0.
            if (engine::is_blank_double(value)) value = 0;
            if (type == '$')
                Intl().FormatCurrency(text, value);
            else
                Intl().FormatNumber(text, value, decimals, 1);
            break;
        }
        case 'S': {
            std::int16_t value = 0;
            result = engine::get_short(RecHandle, h, &value);
            if (result != 0) return LastError = static_cast<std::int16_t>(result);
            if (value == engine::kBlankShort) value = 0;
            Intl().FormatNumber(text, value, 0, 1);
            break;
        }
        case 'D': {
            engine::DayNumber value = 0;
            result = engine::get_date(RecHandle, h, &value);
            if (result != 0) return LastError = static_cast<std::int16_t>(result);
            // A blank date is shown as 1 January 1980, since decode_date below needs a real day
            // number.
            if (value == engine::kBlankDate) engine::encode_date(1, 1, 1980, &value);
            int month = 0, day = 0, year = 0;
            result = engine::decode_date(value, &month, &day, &year);
            if (result != 0) return LastError = static_cast<std::int16_t>(result);
            Intl().FormatDate(text, day, month, year);
            break;
        }
        default:
            return engine::kErrTypeMismatch;
    }
    // The terminator counts: a text of 10 characters needs size 11. This check is what gives the
    // strcpy enough room.
    if (!out || static_cast<int>(std::strlen(text)) >= size) return engine::kErrBufferTooSmall;
    std::strcpy(out, text);
    return 0;
}

// Changes only the record buffer; storing the record in the table is left to the caller. An
// unknown type returns at once and leaves LastError as it was.
int TZajem::String_To_Field(const char* text, char type, unsigned fieldHandle) {
    if (Kind != kParadox) return ErrKindUnsupported;
    const auto h = static_cast<engine::FieldHandle>(fieldHandle);
    if (!text) text = "";
    int result = 0;
    switch (type) {
        case 'A':
            result = engine::put_text(RecHandle, h, text);
            break;
        case '$':
        case 'N': {
            double value = 0;
            Intl().ParseNumber(text, &value);
            result = engine::put_double(RecHandle, h, value);
            break;
        }
        case 'S': {
            double value = 0;
            Intl().ParseNumber(text, &value);
            // Truncating before the range test lets 32767.9 pass as 32767, while 32768 is refused.
            // -32768 is refused too, although it would fit the 16-bit type.
            value = std::trunc(value);
            if (value < -32767 || value > 32767) {
                result = engine::kErrOutOfRange;
                break;
            }
            result = engine::put_short(RecHandle, h, static_cast<std::int16_t>(value));
            break;
        }
        case 'D': {
            int day = 1, month = 1, year = 0;
            Intl().ParseDate(text, &day, &month, &year);
            engine::DayNumber date = 0;
            result = engine::encode_date(month, day, year, &date);
            // A date that cannot be encoded leaves the field in the buffer unchanged, and the
            // encoding error is what the caller gets.
            if (result == 0) result = engine::put_date(RecHandle, h, date);
            break;
        }
        default:
            return engine::kErrTypeMismatch;
    }
    return LastError = static_cast<std::int16_t>(result);
}

int TZajem::SetDatePicture(const char* picture) {
    return Intl().SetDatePicture(picture ? picture : "");
}
// No size is passed, so out must have room for the whole picture. A null out gives 0.
int TZajem::GetDatePicture(char* out) {
    return out ? Intl().GetDatePicture(out) : 0;
}

// Builds one tab-separated line of either field names or the current record's values. A line that
// outgrows out is cut and still returns 0, so callers cannot tell a cut line from the result.
int TZajem::Get_Field_Data(char* out, int size, int namesOnly) {
    if (!out || size <= 0) return engine::kErrBufferTooSmall;
    out[0] = 0;
    int len = 0;
    if (Kind == kParadox) {
        int count = 0;
        int result = engine::field_count(Handle, &count);
        if (result == 0 && !namesOnly) result = engine::read_record(Handle, RecHandle);
        if (result != 0) return LastError = static_cast<std::int16_t>(result);
        for (int f = 1; f <= count && len < size - 1; ++f) {
            char type = engine_type(*this, f);
            // A field that is not displayable adds no text but still gets its tab below, so a
            // column's position matches its field number. A value that fails to convert also
            // leaves an empty column.
            if (displayable(type)) {
                char text[256] = {};
                if (namesOnly)
                    FieldName(f, sizeof text, text);
                else if (Field_To_String(static_cast<unsigned>(f), type, sizeof text, text, 2) != 0)
                    text[0] = 0;
                append(out, size, len, text);
            }
            // Tabs stand between fields, not after the last: three fields give two tabs.
            if (f < count) append(out, size, len, "\t");
        }
        return 0;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    // Names need no record. If reading the record fails, the line holds only its tabs and the
    // result is still 0.
    const bool have_record = namesOnly || dbf::read_record(*this) == 0;
    for (int i = 0; i < FieldCount && len < size - 1; ++i) {
        if (dbf::field_type_of(*this, i) != 'M' && !dbf::system_field(*this, i)) {
            if (namesOnly) {
                std::string name(dbf::field_name_of(*this, i));
                append(out, size, len, name.c_str());
            } else if (have_record && dbf::copy_field_text(*this, i, size - len, out + len) == 0) {
                // copy_field_text wrote directly at the end of out, so len is moved on by
                // measuring what arrived there.
                len += static_cast<int>(std::strlen(out + len));
            }
        }
        if (i + 1 < FieldCount) append(out, size, len, "\t");
    }
    return 0;
}

// Returns how many widths were filled, at most maxCount. Hidden fields take no entry, so widths[k]
// belongs to the k-th shown field (from 0), not to a field number.
int TZajem::Get_Field_Lens(int* widths, int maxCount) {
    int k = 0;
    if (!widths) return 0;
    if (Kind == kParadox) {
        int count = 0;
        int result = engine::field_count(Handle, &count);
        if (result != 0) return LastError = static_cast<std::int16_t>(result);
        for (int f = 1; f <= count && k < maxCount; ++f) {
            char type[10] = {};
            char letter = engine_type(*this, f, type);
            if (!displayable(letter)) continue;
            // An 'A' type text carries its length after the letter, so "A25" gives 25; the other
            // displayable types get a fixed 10.
            int width = letter == 'A' ? std::atoi(type + 1) : 10;
            char name[engine::kNameBufferSize] = {};
            engine::field_name(Handle, static_cast<engine::FieldHandle>(f), sizeof name, name);
            int name_length = static_cast<int>(std::strlen(name));
            // The column must also hold its heading: a field 10 wide with a 12-character name gets
            // 12.
            widths[k++] = name_length > width ? name_length : width;
        }
        return k;
    }
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    for (int i = 0; i < FieldCount && k < maxCount; ++i) {
        char type = dbf::field_type_of(*this, i);
        if (type == 'M' || dbf::system_field(*this, i)) continue;
        int width = static_cast<int>(dbf::field_length_of(*this, i));
        if (type == 'N') width += static_cast<int>(dbf::field_decimals_of(*this, i)) + 1;
        int name_length = static_cast<int>(dbf::field_name_of(*this, i).size());
        widths[k++] = name_length > width ? name_length : width;
    }
    return k;
}
