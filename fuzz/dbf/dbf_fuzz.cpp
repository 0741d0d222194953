// Opens any input as a dBASE data file through TZajem and reads every field
// of every record (as many records as the input can hold, and one more),
// with the names line, the value lines and the widths. The same bytes lie
// beside it as its memo files (.DBT and .FPT), so that memo fields read
// blocks of an arbitrary memo file; and the memo reader reads the input as
// a memo file of each format, at block numbers taken from the input.
// Nothing may crash or read outside a buffer: every call answers a result
// code. The shared decoder of the header must agree: the record source
// opens exactly the inputs that it decodes without a fault, with the same
// fields.
#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/recsrc/zajem.h>

#include "../../recsrc/src/memo_file.h"

#include <cstdlib>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool write_file(const std::string& name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// The input as a memo file: blocks 0 to 3, and the block numbers its first
// bytes and its last four bytes name; the text kept is bounded.
void read_as_memo(const uint8_t* data, size_t size) {
    const recsrc::memo::BytesSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    std::uint64_t blocks[6] = {0, 1, 2, 3, 0, 0};
    for (size_t i = 0; i < 4 && i < size; ++i)
        blocks[4] = blocks[4] << 8 | data[i];
    for (size_t i = size >= 4 ? size - 4 : 0; i < size; ++i)
        blocks[5] = blocks[5] << 8 | data[i];
    std::string text;
    bool is_text = true;
    for (const auto format : {recsrc::memo::Format::dbt, recsrc::memo::Format::fpt})
        for (const unsigned char version : {0x83, 0x8B})
            for (std::uint64_t block : blocks) {
                recsrc::memo::read(source, format, version, block, 1000, text, is_text);
                if (text.size() > 1000) std::abort();
            }
    for (size_t at = 0; at + 10 <= size && at < 64; at += 10) {
        std::uint64_t block = 0;
        recsrc::memo::block_number(data + at, 10, false, block);
        recsrc::memo::block_number(data + at, 10, true, block);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_as_memo(data, size);
    const std::string base = "/tmp/fuzz_dbf_" + std::to_string(getpid());
    const std::string name = base + ".dbf";
    if (!write_file(name, data, size) || !write_file(base + ".dbt", data, size) ||
        !write_file(base + ".fpt", data, size))
        return 0;
    const idxkit::dbf::Layout layout = idxkit::dbf::decode(data, size);
    TZajem z(KindDbfNdx, nullptr);
    const int opened = z.Open_File(name.c_str(), nullptr, 0, 0, nullptr, 0);
    if ((opened == 0) != layout.ok()) std::abort();
    if (opened == 0) {
        if (static_cast<std::size_t>(z.FieldCount) != layout.fields.size()) std::abort();
        char line[4096];
        z.Get_Field_Data(line, sizeof line, 1);
        int widths[64];
        z.Get_Field_Lens(widths, 64);
        const long bound = static_cast<long>(size) + 1;
        long steps = 0;
        for (int r = z.Get_First_Rec(); r == 0 && steps < bound; r = z.Get_Next_Rec(), ++steps) {
            for (int f = 1; f <= z.FieldCount + 1; ++f) {
                char field_name[16], type[8], value[300];
                if (z.FieldName(f, sizeof field_name, field_name) != 0) continue;
                z.FieldType(f, sizeof type, type);
                z.Get_Rec_Field(field_name, sizeof value, value, -1);
                z.Get_Rec_Field(field_name, 2, value, -1);
            }
            z.Get_Field_Data(line, sizeof line, 0);
            z.Get_Field_Data(line, 7, 0);
        }
        z.Get_Last_Rec();
        z.Get_Rec_Field("X", 10, line, -1);
        z.Get_N_Rec(0);
        z.Get_Rec_Field("X", 10, line, -1);
    }
    z.Close_File(0);
    ::unlink(name.c_str());
    ::unlink((base + ".dbt").c_str());
    ::unlink((base + ".fpt").c_str());
    return 0;
}
