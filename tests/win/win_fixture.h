// A clean window system for each test: the manual clock, no timer limit, no idle hook, and every
// window the test made destroyed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "win/clock.h"
#include "win/dialog.h"
#include "win/message.h"
#include "win/window.h"

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::UseManualClock(true);
    win::SetTimerLimit(-1);
    win::SetIdleHook(nullptr);
    win::ClearShownMessageBoxes();
    DrainQueue();
  }
  void TearDown() override {
    for (win::HWND window : made_) win::DestroyWindow(window);
    win::SetIdleHook(nullptr);
    win::SetTimerLimit(-1);
    DrainQueue();
  }

  win::HWND Make(const std::string& caption, win::HWND owner = 0, win::HWND parent = 0, bool visible = true) {
    win::HWND window = win::CreateWindow("Test", caption, owner, parent, 0, 0, 100, 50);
    EXPECT_NE(window, 0u);
    made_.push_back(window);
    if (visible) win::ShowWindow(window, true);
    return window;
  }

  static void DrainQueue() {
    win::Message message;
    while (win::PeekMessage(message)) {
    }
  }

  // The kinds of every message pending now, in the order they are taken.
  static std::vector<win::MessageKind> TakeAll() {
    std::vector<win::MessageKind> kinds;
    win::Message message;
    while (win::PeekMessage(message)) kinds.push_back(message.kind);
    return kinds;
  }

 private:
  std::vector<win::HWND> made_;
};
