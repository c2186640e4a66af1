// TTimer: a window-system timer that calls OnTimer every Interval milliseconds while Enabled. A
// change of Enabled, Interval or OnTimer restarts its count. When the window system grants no timer
// it raises EOutOfResources "Not enough timers available".
#pragma once

#include <cstdint>

#include "vcl/classes.h"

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

  bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) override;

 private:
  void UpdateTimer();
  bool enabled_ = true;
  uint32_t interval_ = 1000;
  TNotifyEvent on_timer_;
  uint64_t timer_id_ = 0;
};

}  // namespace vcl
