#pragma once

#include "skin/VorlinSkin.h"

#include <vector>

// Where the main window puts things, in canvas pixels, from the skin with
// the editor's own fallbacks. Pure functions of the skin: the window lays
// out once per resize and scales the canvas as a whole.
namespace EditorLayout
{
// When the skin names no canvas.
constexpr int fallbackCanvasWidth = 1100;
constexpr int fallbackCanvasHeight = 1000;

// Resize limits before the aspect is applied.
constexpr int minimumWidthLimit = 800;
constexpr int minimumHeightLimit = 640;
constexpr int maximumWidthLimit = 5000;
constexpr int maximumHeightLimit = 4000;

// Space left around the standalone window on its screen.
constexpr int screenMargin = 48;

// The skin's canvas, or 1100 by 1000 when either side is below 1.
juce::Point<int> effectiveCanvas (const VorlinSkin&);

// A skin names a canvas. Without one its rectangles have no frame, and the
// fallback rectangles of the modules to the right lie beyond the fallback
// canvas.
bool isUsable (const VorlinSkin&);

// The embedded default skin (canvas, sections, palette).
VorlinSkin embeddedDefault();

// The skin the window lays out from: `skin` itself when usable, otherwise
// the embedded default's canvas and rectangles with the file's own
// rectangles over them. Colours and theme stay the file's.
VorlinSkin layoutFor (const VorlinSkin& skin);

// Module rectangles: "footer-group/" + name, else the fallback. "meter" and
// "limiter" fall back to places under the scope's rectangle.
juce::Rectangle<int> defaultFooterGroup (const VorlinSkin&, const juce::String& name);
juce::Rectangle<int> footerGroupBounds (const VorlinSkin&, const juce::String& name);

// "bank-1" to "bank-3", else a stack down the left side. Index 0 to 2.
juce::Rectangle<int> bankBounds (const VorlinSkin&, int bankIndex);

// The editor's own modules with knobs: title, knobs (left to right) and,
// for "fm", the route selector; rectangles before any "footer-control/"
// section replaces a knob. "master" has no title.
struct ModuleControls
{
    juce::Rectangle<int> title;
    std::vector<juce::Rectangle<int>> knobs;
    juce::Rectangle<int> selector;
};
ModuleControls moduleControls (const juce::String& name, juce::Rectangle<int> module);

// Window sizes. The aspect is the canvas's and always holds; the minimum is
// the largest size of that aspect inside min (initial, 800) by
// min (initial, 640), the maximum the largest inside 5000 by 4000. For the
// default canvas of 1544 by 944 that is 800 by 489 up to 5000 by 3057.
struct SizeLimits
{
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    double aspect = 1.0;
};
SizeLimits sizeLimits (juce::Point<int> canvas, juce::Point<int> initialSize);

// The largest size of `aspect` inside width by height (each at least 1).
juce::Point<int> fitAspect (double aspect, int width, int height);

// The standalone window's first size: the canvas, shrunk when needed to
// leave the margin on the screen area that holds it.
juce::Point<int> fitToScreen (juce::Point<int> canvas, juce::Rectangle<int> userArea);
} // namespace EditorLayout
