// TTimer over a hidden window of the window system and one timer of that window.
#include "rtl/exceptions.h"
#include "text_util.h"
#include "vcl/extctrls.h"
#include "vcl/layout_value.h"
#include "win/message.h"
#include "win/window.h"

namespace vcl {
namespace {
constexpr uint64_t kTimerId = 1;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_ = win::CreateWindow("TPUtilWindow", "", 0, 0, 0, 0, 0, 0);
  if (window_ == 0) throw rtl::EOutOfResources("Error creating window");
  win::SetWindowProc(window_, &TTimer::DispatchToTimer, this);
}

TTimer::~TTimer() {
  // Destroying the window kills its timer and drops a tick that is still queued.
  win::DestroyWindow(window_);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (running_) win::KillTimer(window_, kTimerId);
  running_ = false;
  if (!enabled_ || interval_ == 0 || !on_timer_) return;
  if (!win::SetTimer(window_, kTimerId, interval_)) throw rtl::EOutOfResources("Not enough timers available");
  running_ = true;
}

void TTimer::DispatchToTimer(void* context, const win::Message& message) {
  auto* timer = static_cast<TTimer*>(context);
  if (message.kind != win::MessageKind::kTimer || message.wparam != kTimerId) return;
  if (timer->running_ && timer->on_timer_) {
    // A copy: the handler may rebind OnTimer or free the timer's owner's other state.
    TNotifyEvent handler = timer->on_timer_;
    handler(timer);
  }
}

bool TTimer::SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context) {
  if (detail::SameText(name, "Enabled")) {
    SetEnabled(LayoutBoolean(value));
  } else if (detail::SameText(name, "Interval")) {
    int32_t interval = LayoutInteger(value);
    if (interval < 0) throw rtl::EReadError("Invalid property value");
    SetInterval(static_cast<uint32_t>(interval));
  } else if (detail::SameText(name, "OnTimer")) {
    SetOnTimer(context.Method(LayoutIdent(value)));
  } else {
    return TComponent::SetLayoutProperty(name, value, context);
  }
  return true;
}

}  // namespace vcl
