#include "editor/CachedLayer.h"

#include <cmath>

void CachedLayer::draw (juce::Graphics& g, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& render)
{
    if (area.isEmpty())
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! valid || scale != renderedScale || area != renderedArea)
    {
        const int w = juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale));
        const int h = juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale));
        if (image.isNull() || image.getWidth() != w || image.getHeight() != h)
            image = juce::Image (juce::Image::ARGB, w, h, true);
        else
            image.clear (image.getBounds());

        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        render (layer);

        renderedArea = area;
        renderedScale = scale;
        valid = true;
        ++renderCount;
    }

    // Device pixel for device pixel where the window is at scale 1; the
    // image carries its own alpha.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) area.getWidth() / (float) image.getWidth(),
                                                                 (float) area.getHeight() / (float) image.getHeight())
                                       .translated ((float) area.getX(), (float) area.getY()));
}
