#pragma once

namespace vorlinclap
{
// JUCE looks up the window-manager atoms (WM_PROTOCOLS and friends) only if
// they exist and then uses them in requests: on an X server where no window
// manager ever ran they are zero, the server answers BadAtom, and a host
// with Xlib's default error handler exits. Interning them first (on a
// short-lived connection of our own) makes those requests valid. Nothing
// happens without a display or without libX11.
void ensureWindowManagerAtoms();
} // namespace vorlinclap
