// The engine's lock by name (a mutex between processes), held for the life
// of the object: asked for again while another holder keeps it, up to
// attempts times (each ask waits about 50 ms).
#pragma once

#include <tarvello/platform/engine/engine.h>

#include <string>
#include <utility>

namespace paradox {

class NameLock {
public:
    NameLock(std::string name, int attempts) : name_(std::move(name)) {
        for (int i = 0; i < attempts; ++i) {
            result_ = engine::lock_by_name(name_.c_str(), engine::kLockByName);
            if (result_ != engine::kErrLockTimeout) break;
        }
    }
    ~NameLock() {
        if (result_ == engine::kOk) engine::unlock_by_name(name_.c_str(), engine::kLockByName);
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;
    // kOk when held, else the engine's answer to the last ask.
    int result() const { return result_; }

private:
    std::string name_;
    int result_ = engine::kErrLockTimeout;
};

}  // namespace paradox
