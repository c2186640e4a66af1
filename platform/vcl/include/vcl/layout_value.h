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
  int64_t integer = 0;           // Integer
  bool boolean = false;          // Boolean (True / False)
  std::string text;              // String (UTF-8 as stored in the resource) or Identifier
  std::vector<std::string> set;  // Set: the identifiers between [ and ]
  // An empty collection (`Parameters = <>`) arrives as the Identifier "<>".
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

// Reading a value as a property's type; each raises EReadError "Invalid property value" when the
// value is of another kind or out of range. The reader puts the component and property in front.
int32_t LayoutInteger(const TLayoutValue& value);
bool LayoutBoolean(const TLayoutValue& value);
const std::string& LayoutIdent(const TLayoutValue& value);
// A String value converted from UTF-8 into the ANSI code page.
AnsiString LayoutAnsiString(const TLayoutValue& value);
// An Integer or a colour name (clBtnFace); an Integer or a character-set name (GB2312_CHARSET).
int32_t LayoutColor(const TLayoutValue& value);
int LayoutCharset(const TLayoutValue& value);
// Property and identifier names compare without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b) noexcept;
// An Identifier looked up in `names` (its index is the enumeration's value).
int LayoutEnum(const TLayoutValue& value, const std::vector<std::string_view>& names);

}  // namespace vcl

namespace vcl {

// Creating components by class name while a layout is read. Each library of components registers
// its classes once, from its module's initialisation; class names are compared without regard to
// ASCII letter case, and a second registration of a name replaces the first.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
void RegisterComponentClass(const std::string& class_name, TComponentFactory factory);
// The class library's own classes (TTimer).
void RegisterComponentClasses();
// The factory registered under that name, or null.
const TComponentFactory* FindComponentClass(std::string_view class_name);

}  // namespace vcl
