/*
 * Objects take their memory from rtl::GetMem and return it through rtl::FreeMem, and components
 * form an ownership tree in which an owner frees what it owns. Constructing a component with an
 * owner enters it in that owner's list. Destroying it frees its own list first and then leaves the
 * owner's, so both sides of the link stay in step.
 */
#include "vcl/classes.h"

#include <algorithm>
#include <cctype>

#include "rtl/memory.h"
#include "vcl/layout_value.h"

namespace vcl {

void* TObject::operator new(size_t size) { return rtl::GetMem(size); }

void TObject::operator delete(void* block) noexcept {
  if (block == nullptr) return;
  try {
    rtl::FreeMem(block);
  } catch (...) {
    // A delete cannot report; a manager that refuses its own block leaves nothing to undo here.
  }
}

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->Insert(this);
}

TComponent::~TComponent() {
  // The last child is looked up afresh on each pass, because one child's destructor may free
  // siblings that are in this list too.
  while (!components_.empty()) {
    TComponent* child = components_.back();
    delete child;  // its destructor removes it from components_
  }
  if (owner_ != nullptr) owner_->Remove(this);
}

static bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Without this test an empty name would match a child that has no name.
  if (name.empty()) return nullptr;
  for (TComponent* child : components_) {
    if (SameTextAscii(child->Name().view(), name)) return child;
  }
  return nullptr;
}

bool TComponent::SetLayoutProperty(std::string_view name, const TLayoutValue& value, TLayoutContext&) {
  if (name == "Name" && value.kind == TLayoutValue::Kind::String) {
    SetName(AnsiString(value.text));
    return true;
  }
  return false;
}

void TComponent::Insert(TComponent* child) {
  components_.push_back(child);
  child->owner_ = this;
}

void TComponent::Remove(TComponent* child) noexcept {
  auto it = std::find(components_.begin(), components_.end(), child);
  if (it != components_.end()) components_.erase(it);
  child->owner_ = nullptr;
}

}  // namespace vcl
