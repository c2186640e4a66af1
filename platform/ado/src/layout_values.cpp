/*
 * Checks the kind of a layout value before its content is read, so that a mismatch raises
 * EReadError naming the property. The components' SetLayoutProperty methods call these readers and
 * assign what they return. LayoutConnection goes a step further and resolves a name to a component
 * through the context.
 */
#include "layout_values.h"

#include <string>

#include "ado/adodb.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace ado::detail {
namespace {

[[noreturn]] void BadValue(std::string_view property, std::string_view why) {
  throw rtl::EReadError(
      rtl::Ansi("Invalid property value for " + std::string(property) + ": " + std::string(why)));
}

}  // namespace

int LayoutInteger(std::string_view property, const vcl::TLayoutValue& value) {
  if (value.kind != vcl::TLayoutValue::Kind::Integer) BadValue(property, "an integer is expected");
  return static_cast<int>(value.integer);
}

bool LayoutBoolean(std::string_view property, const vcl::TLayoutValue& value) {
  if (value.kind != vcl::TLayoutValue::Kind::Boolean) BadValue(property, "True or False is expected");
  return value.boolean;
}

// The reference points into `value` and must not outlive it.
const std::string& LayoutText(std::string_view property, const vcl::TLayoutValue& value) {
  if (value.kind != vcl::TLayoutValue::Kind::String && value.kind != vcl::TLayoutValue::Kind::Identifier) {
    BadValue(property, "a text is expected");
  }
  return value.text;
}

void LayoutEmptyCollection(std::string_view property, const vcl::TLayoutValue& value) {
  using Kind = vcl::TLayoutValue::Kind;
  // An empty Identifier passes like an empty String. Kinds other than these two and Set match
  // neither flag and are refused.
  const bool empty_text = (value.kind == Kind::Identifier || value.kind == Kind::String) &&
                          (value.text == "<>" || value.text.empty());
  const bool empty_set = value.kind == Kind::Set && value.set.empty();
  if (!empty_text && !empty_set) BadValue(property, "only an empty collection <> is supported");
}

TADOConnection* LayoutConnection(const vcl::TLayoutValue& value, vcl::TLayoutContext& context) {
  const std::string& name = LayoutText("Connection", value);
  // The cast gives null both for an unknown name and for a component of another class, so both end
  // in the same message.
  auto* connection = dynamic_cast<TADOConnection*>(context.Component(name));
  if (connection == nullptr) BadValue("Connection", "no connection component named " + name);
  return connection;
}

}  // namespace ado::detail
