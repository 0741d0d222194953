// The window layer in one include: application, module, window and
// dialog classes, control objects and the classic window functions.
#pragma once

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/dlgproc.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/types.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/owl/window.h>
