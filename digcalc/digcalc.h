/* DIGCALC: check digits computed with algorithms that users define.
 *
 * An algorithm is a modulus, a cyclic list of weights, a rule for summing
 * (the products themselves or the decimal digits of each product) and an
 * optional complement. The algorithms live in the definitions file
 * "algo.def" in a directory named by the caller; the library keeps one list,
 * global to the process, loaded by _InitDigCalcModule and written back whole
 * after every change.
 *
 * This header is valid C and C++. The flat interface has C linkage; the
 * dialog classes are declared for C++ only.
 *
 * Example (C):
 *     _InitDigCalcModule("/srv/labels", 1);
 *     char cd[12];
 *     int n = _CalcCD(_GetAlgoID("EAN"), "400638133393", cd);
 *     _CleanUpDigCalcModule();
 */
#ifndef TARVELLO_DIGCALC_DIGCALC_H
#define TARVELLO_DIGCALC_DIGCALC_H

#include <tarvello/digcalc/digcalc_export.h>

#ifdef __cplusplus
class TModule;
class TWindowsObject;
extern "C" {
#else
typedef struct TModule TModule;
typedef struct TWindowsObject TWindowsObject;
#endif

/* One algorithm, a node of the library's list. Name and Description are heap
 * texts owned by the list. */
typedef struct tagAlgoStr {
    char* Name;              /* never empty after editing */
    char* Description;       /* free text */
    short Modulus;           /* 0 or less: the modulo step is skipped */
    short Weights[32];       /* used from the first; the cycle ends before the
                              first zero at a later position; at most 31
                              weights followed by a zero */
    short SumOfProducts;     /* 1: add the products; 0: add their digits */
    short Complemented;      /* 1: a nonzero result r becomes Modulus - r */
    struct tagAlgoStr* Next; /* next algorithm, or null */
} tagAlgoStr;

/* Creates the list, sets where dialogs and their texts come from (own_res
 * nonzero: this library's own resources; zero: the language resource library
 * RESPACK) and loads DIR/algo.def (an empty DIR: the current directory). A
 * missing, unreadable or malformed file loads what is valid, possibly
 * nothing. Calling it again reloads. Returns 1. */
DIGCALC_EXPORT int _InitDigCalcModule(const char* dir, int own_res);

/* Frees every algorithm and the list; afterwards only _InitDigCalcModule and
 * _GetDigCalcModule are useful (the others answer as for an empty list). */
DIGCALC_EXPORT void _CleanUpDigCalcModule(void);

/* The library's module object "DigCalc" (owned by the library, alive while it
 * is loaded). */
DIGCALC_EXPORT TModule* _GetDigCalcModule(void);

/* The number of algorithms (0 before _InitDigCalcModule). */
DIGCALC_EXPORT int _GetNumAlgo(void);

/* Copies the name of the algorithm at index into buf: at most size
 * characters, zero-padded, terminated only when the name is shorter than
 * size. Returns 1, or 0 (buf untouched) when there is no such index. */
DIGCALC_EXPORT int _GetAlgoName(int index, char* buf, int size);

/* The same for the description of the algorithm at index. (An addition to
 * the original interface, for tools that list the algorithms.) */
DIGCALC_EXPORT int _GetAlgoDescription(int index, char* buf, int size);

/* The index of the first algorithm whose name equals name exactly (case
 * counts), -1 when none. */
DIGCALC_EXPORT int _GetAlgoID(const char* name);

/* Computes the check digit of text with the algorithm at index and writes it
 * as zero-terminated decimal text into out, which must hold 12 bytes (the
 * result may be longer than one character, or negative). Returns the length
 * of that text, or 0 (out untouched) when there is no such index. */
DIGCALC_EXPORT int _CalcCD(int index, const char* text, char* out);

/* Opens the algorithm editor on a new algorithm, modal above parent (may be
 * null). On OK appends it and returns its index; on cancel returns -2. The
 * file is rewritten in both cases. */
DIGCALC_EXPORT int _DefineUserAlgo(TWindowsObject* parent);

/* Removes the algorithm at index and rewrites the file: 1; 0 when there is
 * no such index. */
DIGCALC_EXPORT int _DeleteUserAlgo(int index);

/* Opens the algorithm list dialog, modal above parent (may be null). When it
 * ends with OK returns the index selected in its list (-1 when none);
 * otherwise, or when the dialog cannot be created, -1. */
DIGCALC_EXPORT int _ManipulateUserAlgos(TWindowsObject* parent);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TARVELLO_DIGCALC_DIGCALC_H */
