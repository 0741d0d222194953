// Opens any input as a dBASE data file through TZajem and reads every field
// of every record (as many records as the input can hold, and one more),
// with the names line, the value lines and the widths. Nothing may crash or
// read outside a buffer: every call answers a result code. The shared
// decoder of the header must agree: the record source opens exactly the
// inputs that it decodes without a fault, with the same fields.
#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/recsrc/zajem.h>

#include <cstdlib>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = "/tmp/fuzz_dbf_" + std::to_string(getpid()) + ".dbf";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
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
    return 0;
}
