/*
 * Sleeps the calling thread for at least 20 milliseconds per call.
 */
#include <tarvello/platform/win/wait.h>

#include <chrono>
#include <thread>

namespace win {

void busy_wait() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace win
