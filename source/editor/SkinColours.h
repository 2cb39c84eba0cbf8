#pragma once

#include "editor/VorlinLookAndFeel.h"
#include "skin/VorlinSkin.h"

// The look-and-feel's colours from the skin's palette, each with the
// editor's fallback when the palette lacks it: rotary and linear sliders,
// combo boxes, buttons, labels and popup menus. Flat buttons, and the knob
// body 18 % of the way from the control surface to the track. Called at
// editor start and after every theme change; components re-read colours
// when told the look-and-feel changed.
void applySkinPalette (VorlinLookAndFeel&, const VorlinSkin&);
