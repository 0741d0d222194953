// Loads the input as algo.def, computes check digits with every algorithm,
// saves the list and loads it again: the second list must equal the first.
#include "algolist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& dir() {
    static const std::string kDir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "algodef-fuzz-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        setenv("TARVELLO_WINDIR", t.c_str(), 1);
        return t;
    }();
    return kDir;
}

bool same(const tagAlgoStr& a, const tagAlgoStr& b) {
    if (std::strcmp(a.Name, b.Name) != 0 || std::strcmp(a.Description, b.Description) != 0) return false;
    if (a.Modulus != b.Modulus || a.SumOfProducts != b.SumOfProducts || a.Complemented != b.Complemented) return false;
    return digcalc::format_weights(a.Weights) == digcalc::format_weights(b.Weights);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = dir() + "/algo.def";
    {
        // A new file each time (written beside and renamed), so that no cached
        // reading of the previous input can stand for this one.
        std::ofstream out(path + ".in", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::filesystem::rename(path + ".in", path);

    digcalc::tagAlgoList first;
    first.path = path;
    digcalc::LoadAlgos(first);
    std::string text(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    text = text.c_str();
    for (const tagAlgoStr* a = first.first; a; a = a->Next) {
        char out[12];
        for (const char* t : {"400638133393", "", text.c_str()}) {
            int n = digcalc::calc_check_digit(*a, t, out);
            if (n <= 0 || n > 11 || std::strlen(out) != static_cast<std::size_t>(n)) std::abort();
        }
    }

    digcalc::SaveAlgos(first);
    digcalc::tagAlgoList second;
    second.path = path;
    digcalc::LoadAlgos(second);
    if (first.count != second.count) std::abort();
    for (const tagAlgoStr *a = first.first, *b = second.first; a; a = a->Next, b = b->Next)
        if (!b || !same(*a, *b)) std::abort();
    digcalc::free_algos(first);
    digcalc::free_algos(second);
    return 0;
}
