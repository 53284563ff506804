// Pieces the Win32 window tests share: a main window made from a record, and a pump of
// the thread's waiting messages.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "harbor/platform/win32/main_window.h"

namespace harbor::platform::win32 {

inline std::unique_ptr<MainWindow> make_window(const WindowSettings& settings) {
  auto window = MainWindow::create(settings, std::nullopt, {}, [](const std::function<void()>& f) { f(); });
  EXPECT_TRUE(window.ok()) << (window.ok() ? "" : window.error().message);
  return window.ok() ? std::move(window).value() : nullptr;
}

inline void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace harbor::platform::win32
