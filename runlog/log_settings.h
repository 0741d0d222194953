// Where the print log's switches live, for the library and for the label
// application that records jobs: section "LogFile" of KORVANE.INI, and the
// defaults that hold when a key is absent. C++ only.
#pragma once

namespace runlog {

inline constexpr const char* kIniFile = "KORVANE.INI";
inline constexpr const char* kLogSection = "LogFile";

// Whether the label application records printed jobs: "On" or "Off"
// (compared ignoring case); written by the setup dialog.
inline constexpr const char* kStateKey = "State";
inline constexpr const char* kStateOn = "On";
inline constexpr const char* kStateOff = "Off";
inline constexpr const char* kStateDefault = kStateOff;
// Which variables it records: 0 none, 1 all, 2 selected only.
inline constexpr const char* kTraceModeKey = "Variable Trace Mode";
inline constexpr int kTraceModeDefault = 2;
inline constexpr int kTraceNone = 0;
inline constexpr int kTraceAll = 1;
inline constexpr int kTraceSelected = 2;

}  // namespace runlog
