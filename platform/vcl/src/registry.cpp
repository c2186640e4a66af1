// The module's registries: component classes by name and layout resources by name. Both are made
// on first use and freed by the class library's finalisation, so the module holds no global object
// with a constructor or destructor of its own.
#include "registry.h"

#include <map>

#include "text_util.h"
#include "vcl/extctrls.h"
#include "vcl/forms.h"
#include "vcl/layout_value.h"

namespace vcl {
namespace {

struct Registries {
  std::map<std::string, TComponentFactory> classes;  // by lower-case name
  std::map<std::string, std::string_view> layouts;   // by lower-case name
};

Registries* g_registries = nullptr;

Registries& Get() {
  if (g_registries == nullptr) g_registries = new Registries();
  return *g_registries;
}

}  // namespace

void RegisterComponentClass(const std::string& class_name, TComponentFactory factory) {
  Get().classes[detail::LowerAscii(class_name)] = std::move(factory);
}

const TComponentFactory* FindComponentClass(std::string_view class_name) {
  auto& classes = Get().classes;
  auto it = classes.find(detail::LowerAscii(class_name));
  return it == classes.end() ? nullptr : &it->second;
}

void RegisterComponentClasses() {
  RegisterComponentClass("TTimer", [](TComponent* owner) { return new TTimer(owner); });
}

void RegisterLayoutResource(const std::string& name, std::string_view text) {
  Get().layouts[detail::LowerAscii(name)] = text;
}

namespace detail {

bool FindLayoutResource(std::string_view name, std::string_view& text) {
  auto& layouts = Get().layouts;
  auto it = layouts.find(LowerAscii(name));
  if (it == layouts.end()) return false;
  text = it->second;
  return true;
}

void FreeRegistries() noexcept {
  delete g_registries;
  g_registries = nullptr;
}

}  // namespace detail
}  // namespace vcl
