// TTimer: a window-system timer that calls OnTimer every Interval milliseconds. It runs whenever it
// is Enabled, its Interval is not 0 and OnTimer is bound; a change of Enabled, Interval or OnTimer
// restarts its count (setting a value it already holds changes nothing). When the window system
// grants no timer it raises EOutOfResources "Not enough timers available".
//
// The ticks arrive as messages of a hidden window that the timer makes in its constructor, on the
// constructing thread: they are handled by that thread's message loop (a modal run, or
// Application->ProcessMessages).
#pragma once

#include <cstdint>

#include "vcl/classes.h"

namespace win {
struct Message;
}

namespace vcl {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled);
  uint32_t Interval() const noexcept { return interval_; }
  void SetInterval(uint32_t interval);
  const TNotifyEvent& OnTimer() const noexcept { return on_timer_; }
  void SetOnTimer(TNotifyEvent handler);

  // Enabled, Interval, OnTimer.
  bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) override;

 private:
  static void DispatchToTimer(void* context, const win::Message& message);
  void UpdateTimer();
  bool enabled_ = true;
  uint32_t interval_ = 1000;
  TNotifyEvent on_timer_;
  uint64_t window_ = 0;
  bool running_ = false;
};

}  // namespace vcl
