// The login dialog (442).
#include <tarvello/login/login.h>

#include "module.h"
#include "passwords.h"

#include <tarvello/platform/owl/controls.h>

using namespace login::detail;

namespace {
// Text length of both edits: at most 19 bytes typed.
constexpr WORD kEditTextLength = kMaxTypedBytes + 1;
}  // namespace

// Takes the dialog from the library's own module. The base class is constructed first, so module_
// is already set when the edits use it. Name and Password are the caller's buffers and must
// outlive the dialog.
TLoginDialog::TLoginDialog(TWindowsObject* parent, int resource_id, char* name, char* password)
    : TMyDialog(parent, resource_id, own_module()),
      NameEdit(new TEdit(this, 103, kEditTextLength, module_)),
      PasswordEdit(new TEdit(this, 104, kEditTextLength, module_)),
      Name(name),
      Password(password) {}

TLoginDialog::TLoginDialog(TWindowsObject* parent, int resource_id, char* name, char* password, int)
    : TMyDialog(parent, resource_id, language_module()),
      NameEdit(new TEdit(this, 103, kEditTextLength, module_)),
      PasswordEdit(new TEdit(this, 104, kEditTextLength, module_)),
      Name(name),
      Password(password) {}

TLoginDialog::~TLoginDialog() {
    delete NameEdit;
    delete PasswordEdit;
}

void TLoginDialog::SetupWindow() {
    TMyDialog::SetupWindow();
}

// Copies the edits before the base class handles OK. Each buffer must hold kTypedBufferSize bytes;
// a null one is skipped. The password arrives as typed, so wiping it is left to the caller.
void TLoginDialog::Ok(TMessage& msg) {
    if (Name) NameEdit->GetText(Name, kTypedBufferSize);
    if (Password) PasswordEdit->GetText(Password, kTypedBufferSize);
    TMyDialog::Ok(msg);
}
