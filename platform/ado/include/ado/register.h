// Registers the data-access component classes (TADOConnection, TADOCommand, TADOQuery) for layouts.
#pragma once

namespace ado {
void RegisterComponentClasses();
}
