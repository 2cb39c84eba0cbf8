#pragma once

#include <juce_graphics/juce_graphics.h>

// The colour operations the controls are drawn with, one reading for all:
// every "brighter", "darker" and "% brightness" scales the colour's HSB
// brightness and keeps hue, saturation and alpha. So "darkened 30 %" is
// 70 % of the brightness (every RGB channel times 0.7; JUCE's darker(0.3)
// would give 77 %), "78 % brightness" is 78 % of the colour's own
// brightness (not an absolute 78 %), and "brightened 22 %" is 122 %,
// capped at full brightness. "Tinted p towards c" is a straight
// interpolation, p of the way.
namespace Shade
{
    inline juce::Colour atBrightness (juce::Colour c, float factor)
    {
        if (factor <= 1.0f)   // exact: scaling RGB scales HSB brightness
            return juce::Colour::fromFloatRGBA (c.getFloatRed() * factor, c.getFloatGreen() * factor,
                                                c.getFloatBlue() * factor, c.getFloatAlpha());
        return c.withMultipliedBrightness (factor);
    }

    inline juce::Colour darkened (juce::Colour c, float amount) { return atBrightness (c, 1.0f - amount); }
    inline juce::Colour brightened (juce::Colour c, float amount) { return atBrightness (c, 1.0f + amount); }
    inline juce::Colour tinted (juce::Colour c, juce::Colour towards, float amount) { return c.interpolatedWith (towards, amount); }
} // namespace Shade
