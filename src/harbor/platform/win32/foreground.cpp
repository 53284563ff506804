/*
 * Retries a refused foreground request after an Alt press and release, sent in one SendInput call
 * so that no other input falls between them; the second answer is final.
 */
#include "harbor/platform/win32/foreground.h"

namespace harbor::platform::win32 {

BOOL force_foreground_window(HWND hwnd) {
  if (BOOL done = SetForegroundWindow(hwnd)) return done;
  INPUT inputs[2] = {};
  const WORD scan = static_cast<WORD>(MapVirtualKeyW(VK_MENU, MAPVK_VK_TO_VSC));
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_LMENU;  // 164
    input.ki.wScan = scan;
  }
  inputs[0].ki.dwFlags = KEYEVENTF_EXTENDEDKEY;                    // 1
  inputs[1].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;  // 3
  SendInput(2, inputs, sizeof(INPUT));
  return SetForegroundWindow(hwnd);
}

}  // namespace harbor::platform::win32
