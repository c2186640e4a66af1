/*
 * Ties the names of the pack's component classes to functions that create them for a given owner,
 * so that a layout can build them by name.
 */
#include "raize/register.h"

#include "raize/rzlabel.h"
#include "raize/rzpanel.h"
#include "raize/rzprgres.h"
#include "vcl/layout_value.h"

namespace raize {

void RegisterComponentClasses() {
  vcl::RegisterComponentClass("TRzPanel", [](vcl::TComponent* owner) { return new TRzPanel(owner); });
  vcl::RegisterComponentClass("TRzLabel", [](vcl::TComponent* owner) { return new TRzLabel(owner); });
  vcl::RegisterComponentClass("TRzProgressBar",
                              [](vcl::TComponent* owner) { return new TRzProgressBar(owner); });
}

}  // namespace raize
