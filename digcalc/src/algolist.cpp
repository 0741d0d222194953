// The algorithm list in memory and the check-digit calculation.
#include "algolist.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace digcalc {

// Returns a reference to the pointer itself, so that a caller can replace or clear the list; it is
// null until one is created, which the functions below test for.
tagAlgoList*& the_list() {
    static tagAlgoList* list = nullptr;
    return list;
}

short text_to_short(const char* text, int* consumed) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Without a digit nothing counts as consumed, not even blanks or a sign already passed.
    if (*p < '0' || *p > '9') {
        if (consumed) *consumed = 0;
        return 0;
    }
    long value = 0;
    // Growth stops once value exceeds 32768, so it never passes 327689 and cannot overflow, yet
    // the remaining digits are still consumed. "99999" is clamped to 32767 below, while "-32768"
    // is kept exactly.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= 32768) value = value * 10 + (*p - '0');
    if (consumed) *consumed = static_cast<int>(p - text);
    if (negative) value = -value;
    if (value > 32767) value = 32767;
    if (value < -32768) value = -32768;
    return static_cast<short>(value);
}

// Each round converts one number, steps over what the conversion took
// (blanks, sign, digits) and then over any run of "," and " ". A character
// that no conversion takes (a letter) stops the progress: every following
// weight converts the same place to 0, which ends the cycle there.
void parse_weights(const char* text, short* weights) {
    if (!text) text = "";
    std::size_t i = 0;
    int j = 0;
    // Stopping at 31 leaves room for the closing zero. "1,3" stores 1, skips the comma, stores 3
    // and ends with weights[2] = 0; entries behind that zero keep their old values.
    while (j < 31) {
        int used = 0;
        weights[j] = text_to_short(text + i, &used);
        i += used;
        while (text[i] == ',' || text[i] == ' ')
            ++i;
        ++j;
        if (text[i] == '\0') break;
    }
    weights[j] = 0;
}

std::string format_weights(const short* weights, int max_count) {
    std::string out;
    for (int k = 0; k < max_count && k < 32; ++k) {
        if (weights[k] == 0) break;
        if (k) out += ',';
        out += std::to_string(weights[k]);
    }
    return out;
}

// The copy is made before the old text is deleted, so text may point into field itself. The field
// must hold null or a new[] array.
void set_text(char*& field, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    delete[] field;
    field = copy;
}

tagAlgoStr* make_algo(const char* name, const char* description) {
    // The braces zero every field; set_text needs this, since it deletes the old Name and
    // Description pointers.
    auto* a = new tagAlgoStr{};
    set_text(a->Name, name);
    set_text(a->Description, description);
    return a;
}

void free_algo(tagAlgoStr* algo) {
    if (!algo) return;
    delete[] algo->Name;
    delete[] algo->Description;
    delete algo;
}

tagAlgoStr* GetAlgo(int index) {
    tagAlgoList* list = the_list();
    if (!list || index < 0) return nullptr;
    tagAlgoStr* a = list->first;
    while (a && index-- > 0)
        a = a->Next;
    return a;
}

void free_algos(tagAlgoList& list) {
    tagAlgoStr* a = list.first;
    while (a) {
        tagAlgoStr* next = a->Next;
        free_algo(a);
        a = next;
    }
    list.first = nullptr;
    list.count = 0;
}

// For the list A, B, position 2 moves before to B and links algo behind it; position 3 runs off
// the end and returns false. In that case the list is unchanged and the caller still owns algo.
bool insert_algo(tagAlgoList& list, tagAlgoStr* algo, int position) {
    if (position <= 0) {
        algo->Next = list.first;
        list.first = algo;
    } else {
        tagAlgoStr* before = list.first;
        for (int k = 1; before && k < position; ++k)
            before = before->Next;
        if (!before) return false;
        algo->Next = before->Next;
        before->Next = algo;
    }
    ++list.count;
    return true;
}

int RemoveAlgo(int index) {
    tagAlgoList* list = the_list();
    if (!list || index < 0 || !list->first) return 0;
    tagAlgoStr* victim;
    if (index == 0) {
        victim = list->first;
        list->first = victim->Next;
    } else {
        tagAlgoStr* before = GetAlgo(index - 1);
        // Catches an index equal to the count, where a predecessor exists but no node follows it.
        if (!before || !before->Next) return 0;
        victim = before->Next;
        before->Next = victim->Next;
    }
    free_algo(victim);
    --list->count;
    SaveAlgos(*list);
    return 1;
}

// The sum is a 32-bit signed number that wraps, as does each product at 16
// bits; the arithmetic runs unsigned so that wrapping is defined.
int calc_check_digit(const tagAlgoStr& algo, const char* text, char* out) {
    // Example with modulus 10, weights 1,3, summed products and complement: "12" gives 1*1 + 2*3 =
    // 7, then 10 - 7 = 3.
    std::uint32_t sum = 0;
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        // Characters other than digits take part too: 'A' counts as 65 - 48 = 17, a blank as -16.
        int value = static_cast<int>(*p) - 48;
        auto product = static_cast<std::int16_t>(static_cast<std::uint16_t>(value * algo.Weights[w]));
        if (algo.SumOfProducts == 1) {
            sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(product));
        } else {
            int rest = product;
            while (rest != 0) {
                // The remainder keeps the sign of the product: 18 adds 8 + 1, -16 adds -6 and -1.
                sum += static_cast<std::uint32_t>(rest % 10);
                rest /= 10;
            }
        }
        ++w;
        if (w >= 32 || algo.Weights[w] == 0) w = 0;
    }
    // A negative sum stays negative through the modulo, so -7 with modulus 10 complements to 17.
    std::int64_t result = static_cast<std::int32_t>(sum);
    if (algo.Modulus > 0) result %= algo.Modulus;
    if (algo.Complemented == 1 && result != 0)
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(algo.Modulus - result));
    // Twelve bytes suffice because result fits 32 bits: "-2147483648" has 11 characters plus the
    // terminator.
    return std::snprintf(out, 12, "%ld", static_cast<long>(result));
}

std::string algo_file_path(const char* dir) {
    // Substituting "." keeps d non-empty, which d.back() below requires.
    std::string_view d = dir && *dir ? dir : ".";
    std::string path;
    path.reserve(d.size() + 10);
    path.append(d);
    if (d.back() != '/') path.push_back('/');
    path.append("algo.def");
    return path;
}

}  // namespace digcalc
