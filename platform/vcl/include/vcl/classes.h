// The root classes of the class library: TObject, whose instances come from the module's memory
// manager, and TComponent, which owns the components created with it as owner and frees them with
// itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "rtl/ansi_string.h"
#include "rtl/exceptions.h"

namespace vcl {

using rtl::AnsiString;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // Instances live in blocks of the module's memory manager, like every heap block of the run time.
  static void* operator new(size_t size);
  static void operator delete(void* block) noexcept;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

struct TLayoutValue;
class TLayoutContext;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  // Frees the owned components, the last created first, then leaves the owner's list.
  ~TComponent() override;

  TComponent* Owner() const noexcept { return owner_; }
  const AnsiString& Name() const noexcept { return name_; }
  void SetName(const AnsiString& name) { name_ = name; }

  int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // The owned component of that name, compared without regard to ASCII letter case; null if none.
  TComponent* FindComponent(std::string_view name) const;

  // Sets one property read from a layout resource; false when the class has no such property.
  virtual bool SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext& context);
  // Called once after the layout has set all properties of every component of its root.
  virtual void Loaded() {}
  // Whether the layout is still being read into this component.
  bool Loading() const noexcept { return loading_; }
  void SetLoading(bool loading) noexcept { loading_ = loading; }

 private:
  void Insert(TComponent* child);
  void Remove(TComponent* child) noexcept;

  TComponent* owner_ = nullptr;
  AnsiString name_;
  std::vector<TComponent*> components_;
  bool loading_ = false;
};

}  // namespace vcl
