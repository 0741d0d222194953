// The record source object TZajem: one open table of one of four kinds, a
// table of the engine or a dBASE data file read by this library, optionally
// in the order of an NDX, MDX or NTX index.
//
// Callers allocate the object themselves (operator new or on the stack),
// construct it with the inline constructor below, open it with Open_File,
// work, call Close_File and destroy it; the library exports only the member
// functions. The members, their order and their widths are part of the
// contract with the callers and never change.
//
// Result codes of every operation (unless stated otherwise at the operation):
//   0        success
//   1..250   an engine code (engine table, also kept in LastError); its text
//            is _ZajemErrMsg(code)
//   117      a caller's text buffer cannot hold the result
//   30       a field type the conversion does not handle
//   1000     ErrKindUnsupported: unknown kind, or not available for this kind
//   1001     ErrBadDbfVersion: a dBASE header of a version that no program of
//            the dBASE family writes (idxkit/dbf_header.h lists those read),
//            or a dBASE 7 field name of more than 11 characters
//   1002     ErrMemoMissing: a memo field's block, but no memo file (.DBT,
//            .FPT) beside the data file
//   1003     ErrMemoDamaged: a memo field whose block number or length does
//            not fit its memo file (cut short, a number past its end)
//   -1       ErrDbf (0xFFFF): any other dBASE failure (file or index cannot be
//            opened, bad file contents, read error, record or field not
//            found, end of file)
//
// dBASE files are only read, never written. Every number read from a data
// file is checked before use: a malformed file gives -1 or 1001, never a
// read outside the object's buffers.
//
// Text arguments are zero-terminated; text results are copied into the
// caller's buffer of the given size and cut or refused (117, -1) as each
// operation says.
//
// Texts are UTF-8. The text of a dBASE file is stored in a code page: the
// one its language driver byte (header offset 29) names, for the byte 0
// the code page of the setting KORVANE.INI [dBASE] CodePage (default 437),
// or the one a caller chose with Set_Code_Page. Field values, key texts and
// the dialogs' lines come out as UTF-8, cut at a whole character; search
// values go in as UTF-8 and are compared with the file and its index in
// the file's code page. A byte that the code page has no character for
// comes out as U+FFFD. Files are never rewritten: keys stay as stored. Everything runs on the caller's thread; the library's
// shared state (resource choice, international settings, date picture, the
// "Internal error" text) is one per process.
#pragma once

#include <cstdint>

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/recsrc/recsrc_export.h>

class TWindowsObject;
class TModule;

// Kind codes.
enum : int {
    KindDbfNdx = 0,   // dBASE data file, optional NDX index file
    KindParadox = 1,  // table of the engine
    KindDbfMdx = 2,   // dBASE data file, optional tag of its production MDX file
    KindDbfNtx = 3,   // dBASE data file, optional NTX index file
};

// Result codes of the library's own.
enum : int {
    ErrDbf = -1,
    ErrKindUnsupported = 1000,
    ErrBadDbfVersion = 1001,
    ErrMemoMissing = 1002,
    ErrMemoDamaged = 1003,
};

class RECSRC_EXPORT TZajem {
public:
    // Nothing open; kind is kept as given (an unknown kind makes every
    // kind-dependent operation answer 1000).
    TZajem(int kind, TWindowsObject* parent)
        : Kind(static_cast<std::int16_t>(kind)),
          Parent(parent),
          Name(nullptr),
          Handle(0),
          Fields(nullptr),
          RecBuf(nullptr),
          IndexName(nullptr),
          Index(nullptr),
          Tag(nullptr) {
        TablePassword[0] = 0;
    }
    // Frees the names and the index object; callers call Close_File first.
    ~TZajem() {
        delete[] IndexName;
        switch (Kind) {
            case KindDbfNdx:
                delete static_cast<NdxIndex*>(Index);
                break;
            case KindDbfMdx:
                delete static_cast<MdxIndex*>(Index);
                break;
            case KindDbfNtx:
                delete static_cast<NtxIndex*>(Index);
                break;
            default:
                break;
        }
        delete[] Name;
        delete[] Fields;
        delete[] RecBuf;
    }
    TZajem(const TZajem&) = delete;
    TZajem& operator=(const TZajem&) = delete;

    // ---- life cycle ----------------------------------------------------
    // Replaces Name by a copy of name (null: no name); returns 1.
    int Set_Name(const char* name);
    // Opens the table. Engine kind: name is the table, password is used when
    // the table is protected, askPassword nonzero lets the user type another
    // one when it is refused, indexId is the index to open on (0 primary,
    // a field number, 256 + n), openFlag goes to the engine unchanged; a
    // failure is shown in a message box and returned. dBASE kinds: name is
    // the data file (found ignoring the case of its last component; opened
    // read-only when it cannot be opened for writing); indexName is null or
    // the NDX file (kind 0), the tag of the production index NAME.mdx beside
    // the data file (kind 2), the NTX file (kind 3); an open dBASE object
    // answers -1. After a 1001 or an engine failure behind the open itself
    // the table stays open: call Close_File.
    int Open_File(const char* name, const char* password, int askPassword, int indexId, const char* indexName,
                  int openFlag);
    // Closes what Open_File opened (also after a failed open). dropPassword
    // nonzero withdraws the engine table's password. 0, an engine code, 1000.
    int Close_File(int dropPassword);

    // ---- navigation (dBASE: moves RecNo only; engine: the cursor) -------
    int Get_First_Rec();
    int Get_Last_Rec();
    int Get_Next_Rec();  // engine: 101 past the end; dBASE: -1
    int Get_Prev_Rec();
    int Get_N_Rec(long n);
    // The current record number; -1 when the engine fails; 1000 for an
    // unknown kind.
    long GetRecNum();

    // ---- fields ---------------------------------------------------------
    // Type of field fieldNo (1-based): engine type text, or for dBASE the
    // letter and the length ("C20"), cut to size - 1.
    int FieldType(int fieldNo, int size, char* out);
    int FieldName(int fieldNo, int size, char* out);
    // Handle (number) of a field by name (case-sensitive for dBASE; the
    // primary index name gives 0 on engine tables); -2 when there is none.
    int FieldHandle(const char* name);
    // One field of the current record as text (dBASE: the stored characters
    // without leading and trailing blanks, name matched ignoring case; -1
    // when the field is not shorter than size). Binary fields of dBASE 7 and
    // Visual FoxPro (I, Y, T, B, ...) come out as numbers, a timestamp as
    // "YYYYMMDD HH:MM:SS"; a memo field (M, and G, B or P when its memo is
    // text) as its memo's text, cut at a whole character to size - 1 bytes
    // (1002, 1003 for a missing or damaged memo file). decimals: engine 'N'
    // fields (-1 = the settings' default).
    int Get_Rec_Field(const char* fieldName, int size, char* out, int decimals);
    // Engine kind: field fieldHandle of the record buffer as text / from
    // text, by type letter ('A', 'N', '$', 'S', 'D'; 30 for others).
    int Field_To_String(unsigned fieldHandle, char type, int size, char* out, int decimals);
    int String_To_Field(const char* text, char type, unsigned fieldHandle);
    // The library-wide date picture (at most 29 characters, upper-cased).
    int SetDatePicture(const char* picture);
    int GetDatePicture(char* out);  // out: room for 30 bytes
    // The field names (namesOnly) or values of the current record, tab
    // separated; M fields, Visual FoxPro's system fields (_NullFlags) and
    // engine fields that are not displayable are left out.
    int Get_Field_Data(char* out, int size, int namesOnly);
    // Display width of each displayable field; returns the count written.
    int Get_Field_Lens(int* widths, int maxCount);

    // ---- code page of dBASE text ------------------------------------------
    // Sets the code page of the open dBASE file's text (a Windows code page
    // number: 437, 850, 852, 1252, ..., 65001 for UTF-8; 0 hands the bytes
    // out as stored and takes search values as given) until it is closed.
    // 0; -1 when no dBASE file is open or the code page is unknown; 1000
    // for engine tables (their text is UTF-8) and unknown kinds.
    int Set_Code_Page(int code_page);
    // The code page of the open dBASE file's text; -1 when none is open;
    // 1000 for engine tables and unknown kinds.
    int Get_Code_Page();

    // ---- searching ------------------------------------------------------
    // dBASE kinds search through the open index (1000 without one).
    int Search_Rec(const char* field, const char* value);
    int Search_Rec(int fieldHandle, int mode);  // engine kind only
    // value "*" is replaced by "" in the caller's buffer and matches all.
    int Search_Rec_Part(const char* field, char* value);
    // Collects matches into recNos (and keys: maxCount buffers of keyLen + 1
    // bytes, when not null). The count, maxCount + 1 when maxCount were
    // collected, -1 for none or a cancelled selection, 1000.
    int ExtSearch_Rec(const char* field, const char* value, long* recNos, int maxCount, char** keys, int keyLen,
                      int askIfMany);
    int ExtSearch_Rec_Part(const char* field, char* value, long* recNos, int maxCount, char** keys, int keyLen,
                           int askIfMany);
    // Engine kind: 1 when the current record's key of index indexId (0
    // primary, 256 + n composite) matches value (";"-separated parts, each a
    // prefix of its field's text), 0 when not, or the engine's code; 0 for
    // other kinds.
    int KeyMatches(unsigned indexId, const char* value);
    // Engine kind: the current record's key of indexId (read from the table)
    // as its fields' texts put together, cut to size - 1; 1000 otherwise.
    int Key_To_String(unsigned indexId, char* out, int size);
    // Engine kind: a field's text, or for a key name the key's text. dBASE:
    // the key text of the index entry under the cursor ("" when there is
    // none), at most size bytes, not terminated when it fills them; 1000
    // without an index.
    int Get_Key_Value(const char* field, char* out, int size);
    // Engine kind: whether the current record matches value by field (its
    // text begins with value) or by key (KeyMatches); 0 for other kinds.
    int KeyValueMatches(const char* field, const char* value);
    int HasPrimaryIndex();

    // ---- editing (engine kind; 1000 for dBASE) -------------------------
    int Change_Field(const char* field, const char* value, int isKey);
    int Add_Rec();
    int Update_Rec();
    int Delete_Rec();
    int EmptyBuffer();
    int Empty_File();

    // ---- selection dialogs ----------------------------------------------
    int Select_Field(const char* tableName, int size, char* out);
    int Select_Index(const char* tableName, int size, char* text, int& indexId, int perField, int* noIndexFile);
    int Select_Records(const char* field, const char* value, int partial, long* recNos, int& count);

    // ---- members, in their fixed order ----------------------------------
    std::uint16_t RecHandle = 0;    // engine: record buffer of the open table
    std::int16_t LastError = 0;     // engine: result of the last engine call
    std::int16_t Kind;              // kind code, fixed at construction
    char TablePassword[20];         // engine: password of the open table
    TWindowsObject* Parent;         // owner of the selection dialogs
    char* Name;                     // owned copy of the table name / data file path
    std::uint16_t Handle;           // engine table handle / dBASE file slot; 0 = closed
    unsigned char Header[32] = {};  // dBASE: the file header (header length + 1)
    unsigned char* Fields;          // dBASE: FieldCount descriptors of 32 bytes
    unsigned char* RecBuf;          // dBASE: one record (record length bytes)
    std::int16_t FieldCount = 0;
    std::int32_t RecNo = 0;  // dBASE: current record number, 1-based
    char* IndexName;         // dBASE: owned copy of the index argument
    void* Index;             // dBASE: owned NdxIndex, MdxIndex or NtxIndex
    MdxTag* Tag;             // kind 2: the chosen tag (owned by Index)
};

extern "C" {

// The engine's table open with password handling: a first attempt without
// submitting; then the password is submitted and, while the engine answers
// 21 and askPassword is set, the user is asked for another one (password
// receives it; room for 20 bytes). Stores the handle (0 when not opened)
// and returns the engine code of the last attempt.
RECSRC_EXPORT int MYPXTBLOPEN(const char* tableName, unsigned* tableHandle, int indexId, int openFlag, char* password,
                              int askPassword);
// Chooses where dialogs and texts come from: nonzero the library's own
// module "RecSrc" (the start value), 0 the language resource library.
// Returns 1. The RECSRCX build always uses its own resources.
RECSRC_EXPORT int _InitZajemModule(int useOwnResources);
// The module the library's dialogs and strings come from now.
RECSRC_EXPORT TModule* _GetResModule(void);
// The English text of a result code (see the list above); the "Internal
// error no: N" text lives in one buffer shared by every caller.
RECSRC_EXPORT char* _ZajemErrMsg(int code);

}  // extern "C"
