// The shell's verbs on files and addresses, and the default beep.
//
// ShellExecute "open" hands a URL ("mailto:...", "https://...") or a file to the desktop through
// QDesktopServices::openUrl, so a handler registered there with QDesktopServices::setUrlHandler
// receives it instead. MessageBeep sounds QApplication::beep; a hook may take its place.
#pragma once

#include <functional>

#include "cursor.h"

// Results of ShellExecute: above 32 is success.
#define ERROR_FILE_NOT_FOUND 2
#define SE_ERR_NOASSOC 31

HINSTANCE ShellExecute(HWND hwnd, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters,
                       LPCTSTR lpDirectory, int nShowCmd);

// Replaces the beep (an empty hook puts QApplication::beep back).
using AfxMessageBeepHook = std::function<void(UINT uType)>;
void AfxSetMessageBeepHook(AfxMessageBeepHook hook);
