// Ids of the check-digit library's dialogs and of the controls its code
// binds. The resource scripts (resources/digcalc.rc and the language
// fragments resources/lang/<lang>/digcalc.rc) include this header, so a
// number lives here alone. Only #define lines: the resource parser reads it.
#pragma once

// Dialogs
#define IDD_ALGO_EDIT 445  // the algorithm editor
#define IDD_ALGO_LIST 446  // the algorithm list

// Controls of the algorithm list
#define IDC_ALGO_LIST 101
#define IDC_ALGO_NEW 102
#define IDC_ALGO_EDIT 103
#define IDC_ALGO_DELETE 104

// Controls of the algorithm editor
#define IDC_ALGO_NAME 105
#define IDC_ALGO_DESCRIPTION 106
#define IDC_ALGO_MODULUS 107
#define IDC_ALGO_WEIGHTS 108
#define IDC_ALGO_PRODUCTS 109
#define IDC_ALGO_DIGITS 110
#define IDC_ALGO_COMPLEMENT 111
