// The library's one list of check-digit algorithms, its definitions file and
// the calculation. Everything here is internal to the library; the flat
// exports and the dialogs are built on these operations.
//
// The list is a singly linked list of tagAlgoStr nodes owned by the list:
// names and descriptions are heap texts allocated with new[] and freed by the
// list (or by the edit dialog's dup, which replaces them the same way).
#pragma once

#include <tarvello/digcalc/digcalc.h>

#include <string>

namespace digcalc {

// tagAlgoList: the first algorithm, the definitions file's full path and the
// number of algorithms.
struct tagAlgoList {
    tagAlgoStr* first = nullptr;
    std::string path;
    int count = 0;
};

// The library's list; null until _InitDigCalcModule.
tagAlgoList*& the_list();

// Values are read into buffers of this size (at most 79 characters).
constexpr int kValueSize = 80;
// Weights are read and written with room for 31 weights of any 16-bit value
// ("-32768," seven characters each), so that what is saved reads back whole.
constexpr int kWeightsTextSize = 256;
// Largest number of algorithms kept: indexes cross the interface as 16-bit
// numbers in the label application.
constexpr int kMaxAlgos = 32767;

// Text-to-integer as the runtime's conversion takes it: leading white space,
// an optional sign, decimal digits; no digits gives 0. Values beyond the
// 16-bit range are clamped to it. *consumed (when given) receives the number
// of characters the conversion took (0 when it found no digits).
short text_to_short(const char* text, int* consumed = nullptr);

// Parses a weights text into weights[32]: at most 31 weights, then a zero.
void parse_weights(const char* text, short* weights);

// Formats the weights up to the first zero at a later position (a zero at
// position 0 gives ""), each "%d", joined by ",".
std::string format_weights(const short* weights, int max_count = 32);

// A new node with copies of the texts and the given values.
tagAlgoStr* make_algo(const char* name, const char* description);
void free_algo(tagAlgoStr* algo);
// Replaces a heap text of a node with a copy of text.
void set_text(char*& field, const char* text);

// The algorithm at index (walking the list), null when the list ends first
// or the index is negative.
tagAlgoStr* GetAlgo(int index);

// Frees every algorithm of the list (the list itself stays).
void free_algos(tagAlgoList& list);
// Loads list.Path into the list, replacing what it held.
void LoadAlgos(tagAlgoList& list);
// Rewrites list.Path from the list; errors are not reported.
void SaveAlgos(const tagAlgoList& list);

// Inserts algo at position (0: first; otherwise behind the algorithm at
// position - 1). False, and nothing inserted, when there is no such
// predecessor.
bool insert_algo(tagAlgoList& list, tagAlgoStr* algo, int position);
// RemoveAlgo: unlinks and frees the algorithm at index, rewrites the file;
// 1, or 0 when there is no such index.
int RemoveAlgo(int index);

// The check digit of text with algo, written as decimal text into out (at
// least 12 bytes); returns its length.
int calc_check_digit(const tagAlgoStr& algo, const char* text, char* out);

// The definitions file path for a directory: the directory, a "/" unless it
// ends with one, and "algo.def"; an empty directory names the current one.
std::string algo_file_path(const char* dir);

}  // namespace digcalc
