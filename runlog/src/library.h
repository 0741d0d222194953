// The print log library's shared state: its module object "RunLog" with its
// texts, its own international settings record, the system table password
// and the lock by name that guards a log's Ids.
#pragma once

#include "intl_settings.h"

#include <tarvello/platform/engine/name_lock.h>

#include <initializer_list>
#include <string>

class TModule;

namespace runlog {

// The module object "RunLog" of the embedded resources; made on first use
// and kept while the process runs (dialogs refer to it up to then).
TModule* own_module();

// The module of the library's dialogs and texts: RESPACK's when the
// installed language pack holds the browser (RUNLOGDLG), so that the print
// log speaks the label application's language; else the own module.
TModule* language_module();

// In a language pack the library's strings stand this much above their own
// ids (the record source's strings share the pack).
inline constexpr unsigned kPackTextOffset = 20000;

// The library's own international settings, read from WIN.INI when the
// library is loaded; numbers of the tables are read through it.
recsrc::IntlSettings& Intl();

// Room for one of the library's texts: at most 79 characters.
inline constexpr int kTextSize = 80;
// The caption "Error" of the library's message boxes.
inline constexpr unsigned kTextError = 1500;
// String id of the library (from the language module, else the own one)
// into buf (kTextSize bytes); "" when it cannot be loaded. Returns buf.
char* load_text(unsigned id, char* buf);

// Text id with each "%s" replaced by the next of args, in order.
std::string fill_text(unsigned id, std::initializer_list<std::string> args);

// The system table password (KORVANE.INI [System] TablePassword).
std::string TablePassword();

// The record layer's "Error" box for an engine code, owned by the
// application's main window.
void show_engine_error(int code);

// The engine's lock by name (kind 1) on "NAME.DB" of the table `table`,
// held while the object lives. The request is repeated up to 101 times with
// a short sleep between attempts; each attempt already waits about 50 ms for
// the holder. With `watch_log` the table is a print log whose holders record
// jobs: an attempt that finds a newer job in the log than the one before
// does not count, so a recorder queueing behind others never gives up while
// they record (in the RUNLOG layout each of them may hold the lock until the
// next second); it gives up after 101 attempts without a new job, some seven
// seconds.
class NameLock {
public:
    explicit NameLock(const char* table, bool watch_log = false);
    // 0 when held, else the engine's last answer.
    int result() const { return lock_.result(); }

private:
    static engine::NameLock::Wait wait_for(const char* table, bool watch_log);
    engine::NameLock lock_;
};

}  // namespace runlog
