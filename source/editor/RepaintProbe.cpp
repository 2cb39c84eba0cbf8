#include "editor/RepaintProbe.h"

namespace RepaintProbe
{
namespace
{
class CountingImage final : public juce::CachedComponentImage
{
public:
    CountingImage (juce::Component& c, std::shared_ptr<Counts> n) : component (c), counts (std::move (n)) {}

    void paint (juce::Graphics& g) override
    {
        ++counts->paints;
        component.paintEntireComponent (g, false);
    }

    // true: the window repaints the area as it would without us.
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++counts->requests;
        counts->requested = counts->requested.isEmpty() ? area : counts->requested.getUnion (area);
        return true;
    }

    void releaseResources() override {}

private:
    juce::Component& component;
    const std::shared_ptr<Counts> counts;
};
} // namespace

std::shared_ptr<const Counts> attach (juce::Component& component)
{
    auto counts = std::make_shared<Counts>();
    component.setCachedComponentImage (new CountingImage (component, counts));
    // Setting a cached image repaints the component once; not a request of its own.
    *counts = {};
    return counts;
}
} // namespace RepaintProbe
