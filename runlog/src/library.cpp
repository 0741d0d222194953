// The library's module object, texts, international settings, table
// password, error box and lock by name.
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/platform/win/wait.h>
#include <tarvello/recsrc/zajem.h>
#include <tarvello/runlog/runlog.h>

namespace runlog {
namespace {

// Read from WIN.INI when the library is loaded.
recsrc::IntlSettings g_intl(1);

constexpr int kLockAttempts = 101;

}  // namespace

TModule* OwnModule()
{
    static TModule* module = new TModule("RunLog");
    return module;
}

recsrc::IntlSettings& Intl() { return g_intl; }

char* LoadText(unsigned id, char* buf)
{
    buf[0] = 0;
    OwnModule()->LoadString(id, buf, kTextSize);
    return buf;
}

std::string TablePassword() { return win::system_table_password(); }

void ShowEngineError(int code)
{
    TWindowsObject* main = GetApplicationObject()->MainWindow;
    win::MessageBox(main ? main->HWindow : nullptr, _ZajemErrMsg(code), "Error", win::MB_OK | win::MB_ICONSTOP);
}

NameLock::NameLock(const char* table) : name_(std::string(table ? table : "") + ".DB")
{
    result_ = engine::lock_by_name(name_.c_str(), engine::kLockByName);
    // Only a lock held by another is waited for; any other answer (no
    // directory, no rights) is final.
    for (int attempt = 1; result_ == engine::kErrLockTimeout && attempt < kLockAttempts; ++attempt) {
        win::busy_wait();
        result_ = engine::lock_by_name(name_.c_str(), engine::kLockByName);
    }
}

NameLock::~NameLock()
{
    if (result_ == 0) engine::unlock_by_name(name_.c_str(), engine::kLockByName);
}

}  // namespace runlog

extern "C" TModule* _GetRunLogModule(void) { return runlog::OwnModule(); }
