// "A module named KORVANE is loaded": the label application runs while a
// process holds the advisory lock (flock) of KORVANE.lock in the Windows
// directory.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <memory>

namespace win {

// Held by a running label application; releases the lock when destroyed.
// Several instances (in one or several processes) may hold it at once.
class PLATFORM_WIN_EXPORT RunningLock {
public:
    // Takes the lock, creating the Windows directory and KORVANE.lock when
    // needed. nullptr when the file cannot be opened or locked.
    static std::unique_ptr<RunningLock> acquire();
    ~RunningLock();
    RunningLock(const RunningLock&) = delete;
    RunningLock& operator=(const RunningLock&) = delete;

private:
    explicit RunningLock(int fd);
    int fd_;
};

// True while some process (this one included) holds a RunningLock. A
// missing lock file means false. Never waits.
PLATFORM_WIN_EXPORT bool label_application_running();

}  // namespace win
