#pragma once

namespace corvane {

// Gives the popup's own widgets their accessible roles and states: the lists are lists, a row
// is a checkable list item whose name reads its figures and state, a group header says whether
// it is expanded. Installed once per process; later calls do nothing.
void installPopoverAccessibility();

} // namespace corvane
