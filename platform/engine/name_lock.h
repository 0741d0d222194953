// A lock by name between processes (engine::lock_by_name, kind
// kLockByName), held while the object lives: the one way the libraries keep
// two programs apart around work that no table lock covers (the first
// set-up of the login tables, the next Id of a print log).
#pragma once

#include <tarvello/platform/engine/engine.h>

#include <functional>
#include <string>

namespace engine {

class NameLock {
public:
    // What a waiting lock does between two requests: pause (may be empty)
    // runs first; progress (may be empty) answers true when the holders
    // have moved on since the last call, so that the count of requests
    // starts again (a queue that moves is not given up on).
    struct Wait {
        int attempts = 1;  // requests while another holds the lock, at least 1
        std::function<void()> pause;
        std::function<bool()> progress;
    };

    // Requests the lock on name. Each request itself waits about 50 ms for
    // the holder; only a lock held by another is asked for again, any other
    // answer (no directory, no rights) is final.
    NameLock(std::string name, const Wait& wait) : name_(std::move(name)) {
        result_ = lock_by_name(name_.c_str(), kLockByName);
        for (int attempt = 1; result_ == kErrLockTimeout && attempt < wait.attempts; ++attempt) {
            if (wait.pause) wait.pause();
            result_ = lock_by_name(name_.c_str(), kLockByName);
            if (result_ == kErrLockTimeout && wait.progress && wait.progress()) attempt = 0;
        }
    }
    ~NameLock() {
        if (result_ == 0) unlock_by_name(name_.c_str(), kLockByName);
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    // 0 when held, else the engine's last answer.
    int result() const { return result_; }

private:
    std::string name_;
    int result_;
};

}  // namespace engine
