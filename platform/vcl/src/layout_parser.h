// The syntax of layout resources, in the style of the class library's text form files:
//
//   object Form1: TForm1            an object: its name and class, then its properties and the
//     Caption = 'It''s ' + #20320     objects it holds, up to `end`
//     Font.Height = -13             dotted names set a property of a property
//     BorderIcons = [biSystemMenu]  sets; True/False; identifiers; integers; <> (empty collection)
//     object Panel1: TPanel
//     end
//   end
//
// Strings are quoted runs ('' stands for a quote) and #NNN character codes (UTF-16 code units,
// a surrogate pair as two codes), written next to each other or joined by `+`, also across lines.
// The text of the resource is UTF-8; string values come out as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vcl/layout_value.h"

namespace vcl::detail {

struct LayoutProperty {
  std::string name;
  TLayoutValue value;
  int line = 0;
};

struct LayoutObject {
  std::string name;
  std::string class_name;
  int line = 0;
  std::vector<LayoutProperty> properties;
  std::vector<LayoutObject> children;
};

// Parses a whole resource: one root object and nothing after it. Raises EReadError naming the
// resource and the line on a syntax error.
LayoutObject ParseLayout(std::string_view text, std::string_view resource_name);

}  // namespace vcl::detail
