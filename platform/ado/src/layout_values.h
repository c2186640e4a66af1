// Reading the data-access components' properties from a layout resource.
#pragma once

#include <string_view>

#include "vcl/layout_value.h"

namespace ado::detail {

// An Integer value; raises EReadError otherwise.
int LayoutInteger(std::string_view property, const vcl::TLayoutValue& value);
// A Boolean value; raises EReadError otherwise.
bool LayoutBoolean(std::string_view property, const vcl::TLayoutValue& value);
// A String or Identifier value's text.
const std::string& LayoutText(std::string_view property, const vcl::TLayoutValue& value);
// Accepts the empty collection, however the reader hands it over: "<>" as an Identifier or String,
// an empty String, or an empty Set. A collection with items raises EReadError: the components take
// no parameter definitions.
void LayoutEmptyCollection(std::string_view property, const vcl::TLayoutValue& value);

}  // namespace ado::detail

namespace ado {
class TADOConnection;
namespace detail {
// The root's connection component that the value names; raises EReadError when there is none.
TADOConnection* LayoutConnection(const vcl::TLayoutValue& value, vcl::TLayoutContext& context);

// The properties that the command and the query share (Connection, CommandTimeout, ParamCheck,
// Parameters); false when `name` is none of them.
template <class StatementComponent>
bool SetStatementLayoutProperty(StatementComponent& component, std::string_view name,
                                const vcl::TLayoutValue& value, vcl::TLayoutContext& context) {
  if (name == "Connection") {
    component.SetConnection(LayoutConnection(value, context));
  } else if (name == "CommandTimeout") {
    component.CommandTimeout = LayoutInteger(name, value);
  } else if (name == "ParamCheck") {
    component.ParamCheck = LayoutBoolean(name, value);
  } else if (name == "Parameters") {
    LayoutEmptyCollection(name, value);
  } else {
    return false;
  }
  return true;
}
}  // namespace detail
}  // namespace ado
