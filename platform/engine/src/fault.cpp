/*
 * Keeps each thread's last table fault, so that callers get a plain error code and can fetch the
 * details afterwards.
 */
#include "fault.h"

#include <tarvello/platform/engine/engine.h>

namespace engine {
namespace {

// Never cleared, so it outlives later successful calls.
thread_local TableFault t_last;
thread_local std::string t_table;

}  // namespace

TableFault last_fault() {
    return t_last;
}

namespace detail {

void fault_table(const std::string& table) {
    t_table = table;
}

int corrupted(const char* check, std::string what) {
    t_last = TableFault{check, t_table, std::move(what)};
    return kErrTableCorrupted;
}

// Reports the given file and ignores t_table.
int descriptor_corrupted(const std::string& file, std::string what) {
    t_last = TableFault{"descriptor file", file, std::move(what)};
    return kErrIndexCorrupted;
}

}  // namespace detail
}  // namespace engine
