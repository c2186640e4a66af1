// A value of a layout resource and what a component may ask of the layout while it is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/classes.h"

namespace vcl {

struct TLayoutValue {
  enum class Kind { Integer, String, Identifier, Set, Boolean };
  Kind kind = Kind::Integer;
  int64_t integer = 0;            // Integer
  bool boolean = false;           // Boolean (True / False)
  std::string text;               // String (UTF-8 as stored in the resource) or Identifier
  std::vector<std::string> set;   // Set: the identifiers between [ and ]
};

// What a component can look up while its properties are set: the root's event handlers and the
// root's components, both by name.
class TLayoutContext {
 public:
  virtual ~TLayoutContext() = default;
  // The root's published handler of that name; throws EReadError when there is none.
  virtual TNotifyEvent Method(const std::string& name) = 0;
  // The root's component of that name, or null.
  virtual TComponent* Component(const std::string& name) = 0;
};

}  // namespace vcl

namespace vcl {

// Creating components by class name while a layout is read. Each library of components registers
// its classes once, from its module's initialisation.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterComponentClass(const std::string& class_name, TComponentFactory factory);
// The class library's own classes (TTimer).
void RegisterComponentClasses();

}  // namespace vcl
