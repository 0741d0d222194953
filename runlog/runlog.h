/* RUNLOG and RUNLOGX: the print log. One record per printed job (date, time,
 * user, label name, quantity, Id) in the print log table, and on request one
 * record per label variable and job in the log variables table; both are
 * tables of the engine, protected with the system table password
 * (KORVANE.INI [System] TablePassword).
 *
 * RUNLOG is the label application's library, RUNLOGX the administration
 * program's: the same sources, RUNLOGX built with RUNLOGX defined. A program
 * that uses RUNLOGX gets RUNLOGX defined through its build
 * (Tarvello::runlogx, `pkg-config tarvello-runlogx`), which selects the
 * RUNLOGX form of _Add_Extended_log_file and declares _Update_log_file and
 * _Delete_log_file.
 *
 * The caller starts the engine (engine::start, operation 84) before its first
 * call, as a label application does, and stops it when it ends.
 *
 * This header is valid C and C++; everything has C linkage. Texts are
 * zero-terminated; "int" stands for the original 16-bit int and "long" for
 * its 32-bit long: Ids, quantities and counts outside the 32-bit range are
 * refused, never cut. Every entry point runs on the caller's (Qt) thread and
 * shows no dialog of its own but the question whether to create a missing
 * table and the record layer's error boxes.
 *
 * Recording a job (C):
 *     long id = _Add_log_file("/srv/log/RUNLOG", "ann", "Shelf label", 24, 1);
 *     if (id != -1) {
 *         LogVariable v = {0};
 *         v.Id = id; strcpy(v.Name, "PRICE"); v.Type = 1; strcpy(v.Value, "2.49");
 *         _Open_Extended_log_file("/srv/log/VARLOG");
 *         _Add_Extended_log_file(&v);          RUNLOGX: (&v, 0), (&v, 1), ...
 *         _Close_Extended_log_file();
 *     }
 *
 * Several programs may record into one log at once: the new Id is computed
 * and the record appended under the engine's lock by name on "NAME.DB", so
 * no two jobs get one Id and no job is lost to a key violation.
 */
#ifndef TARVELLO_RUNLOG_RUNLOG_H
#define TARVELLO_RUNLOG_RUNLOG_H

#include <stddef.h>
#include <stdint.h>

#include <tarvello/runlog/runlog_export.h>

#ifdef __cplusplus
class TModule;
class TWindowsObject;
extern "C" {
#else
typedef struct TModule TModule;
typedef struct TWindowsObject TWindowsObject;
#endif

/* One variable of a logged job, passed by address; byte-packed, 57 bytes.
 * Name and Value are read up to their first zero or to their end, so an
 * unterminated text is taken whole and never read past. */
#pragma pack(push, 1)
typedef struct LogVariable {
    int32_t Id;     /* Id of the print log record ("Id"); RUNLOGX: -1 = none */
    char Name[13];  /* variable name ("Var_name") */
    int16_t Type;   /* type code 0..9 ("Type") */
    char Value[30]; /* value when the job started ("Curr_value") */
    int16_t Flag;   /* 0 fixed, 1 increment, 2 decrement ("Flag") */
    int16_t Step;   /* amount of each increment or decrement ("Step") */
    int32_t Count;  /* the variable's count ("Quantity") */
} LogVariable;
#pragma pack(pop)

#ifdef __cplusplus
#define RUNLOG_STATIC_ASSERT static_assert
#else
#define RUNLOG_STATIC_ASSERT _Static_assert
#endif
RUNLOG_STATIC_ASSERT(sizeof(LogVariable) == 57, "LogVariable is 57 bytes");
RUNLOG_STATIC_ASSERT(offsetof(LogVariable, Name) == 4, "LogVariable.Name at 4");
RUNLOG_STATIC_ASSERT(offsetof(LogVariable, Type) == 17, "LogVariable.Type at 17");
RUNLOG_STATIC_ASSERT(offsetof(LogVariable, Value) == 19, "LogVariable.Value at 19");
RUNLOG_STATIC_ASSERT(offsetof(LogVariable, Flag) == 49, "LogVariable.Flag at 49");
RUNLOG_STATIC_ASSERT(offsetof(LogVariable, Step) == 51, "LogVariable.Step at 51");
RUNLOG_STATIC_ASSERT(offsetof(LogVariable, Count) == 53, "LogVariable.Count at 53");
#undef RUNLOG_STATIC_ASSERT

/* Records one printed job in the print log table `table` (created after a
 * question when missing) and returns its Id: one more than the highest Id in
 * the table, 1 in an empty one. With write 0 nothing is recorded: the result
 * is the Id the next job would get. -1 when nothing could be recorded (the
 * log could not be locked, opened or created, the append failed, or the
 * quantity is outside the 32-bit range); the record layer has then shown
 * what failed. User and label name are cut to 20 and 80 bytes. */
RUNLOG_EXPORT long _Add_log_file(const char* table, const char* user, const char* label, long quantity, int write);

#ifdef RUNLOGX
/* Replaces the record with Id `id` by a new one with the same Id, the given
 * user, label name and quantity and the time of the update; the variable
 * records of the Id stay. Id -1 does nothing. Returns 1. */
RUNLOG_EXPORT int _Update_log_file(const char* table, const char* user, const char* label, long quantity, long id);
/* Deletes the record with Id `id` (its variable records stay). Id -1 does
 * nothing. Returns 0. */
RUNLOG_EXPORT int _Delete_log_file(const char* table, long id);
#endif

/* Opens the log variables table `table` (created after a question when
 * missing) as the extended log, closing an extended log open before. It
 * stays open until _Close_Extended_log_file. Returns 0; when the table could
 * not be opened the later calls fail in the record layer. */
RUNLOG_EXPORT int _Open_Extended_log_file(const char* table);

#ifdef RUNLOGX
/* Records one variable with the running number `subid` (0, 1, 2, ... per
 * job). Returns 0 when recorded, an engine code when the append failed, -1
 * when no extended log is open; a variable with Id -1 is not recorded (0). */
RUNLOG_EXPORT int _Add_Extended_log_file(const LogVariable* variable, long subid);
#else
/* Records one variable; its running number is one more than the highest
 * recorded for its Id (0 for the first). Returns 0 when recorded, an engine
 * code when the append failed, -1 when no extended log is open. */
RUNLOG_EXPORT int _Add_Extended_log_file(const LogVariable* variable);
#endif

/* Closes the extended log (when one is open). Returns 0. */
RUNLOG_EXPORT int _Close_Extended_log_file(void);

/* Deletes every variable record of Id `id` from the extended log. Returns 1
 * (also when the Id had none), 101 when no record could be reached, -1 when
 * no extended log is open; RUNLOGX: 0 for Id -1. */
RUNLOG_EXPORT int _Delete_Extended_log_file(long id);

/* The print log browser "Edit Log File" on the print log table `table` and
 * the log variables table `var_table`, modal, owned by `parent` (may be
 * null). Returns 0. */
RUNLOG_EXPORT int _Browse_log_file(const char* table, const char* var_table, TWindowsObject* parent);

/* The setup dialog "Log File Setup": whether jobs are recorded ("State") and
 * which variables ("Variable Trace Mode") in section "LogFile" of
 * KORVANE.INI. `table` is not used. Returns 0. */
RUNLOG_EXPORT int _Setup_log_file(const char* table, TWindowsObject* parent);

/* The library's module object "RunLog" (owned by the library, alive while it
 * is loaded), with its dialogs and texts. */
RUNLOG_EXPORT TModule* _GetRunLogModule(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TARVELLO_RUNLOG_RUNLOG_H */
