// The print log's settings: section "LogFile" of KORVANE.INI, with the
// defaults that hold when a key is absent.
#pragma once

#include <tarvello/runlog/log_settings.h>

namespace runlog {

// The browser's filter, its ranges and its orders.
inline constexpr const char* kFilterKey = "Filter";
inline constexpr const char* kFilterDefault = "No";
inline constexpr const char* kFDateKey = "FDate";
inline constexpr const char* kFHourKey = "FHour";
inline constexpr const char* kFUserKey = "FUser";
inline constexpr const char* kFLabelKey = "FLabel";
inline constexpr const char* kFQtyKey = "FQty";
inline constexpr const char* kLowDateKey = "LowDate";
inline constexpr const char* kLowDateDefault = "01.01.80";
inline constexpr const char* kHiDateKey = "HiDate";
inline constexpr const char* kHiDateDefault = "31.12.99";
inline constexpr const char* kLowHourKey = "LowHour";
inline constexpr const char* kLowHourDefault = "00:00:00";
inline constexpr const char* kHiHourKey = "HiHour";
inline constexpr const char* kHiHourDefault = "23:59:59";
inline constexpr const char* kLowUserKey = "LowUser";
inline constexpr const char* kHiUserKey = "HiUser";
inline constexpr const char* kLowLabelKey = "LowLabel";
inline constexpr const char* kHiLabelKey = "HiLabel";
inline constexpr const char* kLowQtyKey = "LowQty";
inline constexpr const char* kLowQtyDefault = "";
inline constexpr const char* kHiQtyKey = "HiQty";
inline constexpr const char* kHiQtyDefault = "999999";
inline constexpr const char* kSortOrderKey = "SortOrder";
inline constexpr const char* kVarSortKey = "VarSort";

// "State" is "On", ignoring case.
bool log_enabled();
// "Variable Trace Mode" as an integer (any value the file holds).
int trace_mode();

}  // namespace runlog
