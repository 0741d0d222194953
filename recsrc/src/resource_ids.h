// Ids of the record source library's resources that its code uses: the
// record selection dialog, the controls its dialogs bind and the strings it
// loads. The resource scripts (resources/recsrc.rc and the language
// fragments resources/lang/<lang>/recsrc.rc) include this header, so a
// number lives here alone. Only #define lines: the resource parser reads it.
#pragma once

// Dialogs (the others are named: FIELDSDLG, INDEXDLG, PASSDLG)
#define IDD_RECORDS 459

// Controls
#define IDC_LIST 200            // the list of every selection dialog
#define IDC_TABLE_NAME 201      // record selection: the table
#define IDC_SEARCHED_VALUE 202  // record selection: the value searched for
#define IDC_ALL 203             // record selection: select all
#define IDC_NONE 204            // record selection: select none
#define IDC_PASSWORD 101        // password prompt: the typed password

// Strings
#define IDS_WARNING 1005
#define IDS_PRIMARY_INDEX 1178
#define IDS_CASE_INSENSITIVE 1179
#define IDS_INDEXED 1180
#define IDS_KEY_VALUE 1181
#define IDS_TOO_MANY_RECORDS 1182
