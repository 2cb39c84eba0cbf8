#include "editor/EditorLayout.h"

#include "BinaryData.h"

#include <cmath>
#include <cstring>

namespace EditorLayout
{
juce::Point<int> effectiveCanvas (const VorlinSkin& skin)
{
    if (skin.canvasWidth < 1 || skin.canvasHeight < 1)
        return { fallbackCanvasWidth, fallbackCanvasHeight };
    return { skin.canvasWidth, skin.canvasHeight };
}

bool isUsable (const VorlinSkin& skin) { return skin.canvasWidth >= 1 && skin.canvasHeight >= 1; }

VorlinSkin embeddedDefault()
{
    VorlinSkin skin;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (BinaryData::originalFilenames[i], "VorlinSkin.json") != 0)
            continue;
        int size = 0;
        if (const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size); data != nullptr && size > 0)
            skin.read (data, (size_t) size);
        break;
    }
    return skin;
}

VorlinSkin layoutFor (const VorlinSkin& skin)
{
    if (isUsable (skin))
        return skin;
    auto layout = embeddedDefault();
    for (const auto& [key, rect] : skin.sections)
        layout.sections[key] = rect;
    layout.palette = skin.palette;
    layout.theme = skin.theme;
    return layout;
}

juce::Rectangle<int> defaultFooterGroup (const VorlinSkin& skin, const juce::String& name)
{
    if (name == "meter" || name == "limiter")
    {
        const auto s = skin.sectionOr ("footer-group/scope", defaultFooterGroup (skin, "scope"));
        if (name == "meter")
            return { s.getX(), s.getBottom() + 4, juce::jmax (s.getWidth() - 62, 20), 20 };
        return { s.getX() + juce::jmax (s.getWidth() - 58, 20), s.getBottom() + 4, 58, 20 };
    }

    struct Entry { const char* name; int x, y, w, h; };
    static constexpr Entry defaults[] = {
        { "vibrato", 10, 900, 56, 82 },  { "peak", 76, 900, 104, 82 },    { "noise", 190, 900, 96, 82 },
        { "fm", 296, 900, 128, 82 },     { "adsr", 434, 900, 184, 82 },   { "delay", 628, 900, 184, 82 },
        { "scope", 822, 900, 188, 58 },  { "lfo", 1100, 520, 400, 190 },  { "filter1", 1100, 340, 240, 165 },
        { "filter2", 1360, 340, 240, 165 }, { "matrix", 1100, 680, 500, 300 },
    };
    for (const auto& e : defaults)
        if (name == e.name)
            return { e.x, e.y, e.w, e.h };
    return { 1026, 900, 56, 82 };
}

juce::Rectangle<int> footerGroupBounds (const VorlinSkin& skin, const juce::String& name)
{
    return skin.sectionOr ("footer-group/" + name, defaultFooterGroup (skin, name));
}

juce::Rectangle<int> bankBounds (const VorlinSkin& skin, int bankIndex)
{
    const int n = juce::jlimit (0, 2, bankIndex) + 1;
    return skin.sectionOr ("bank-" + juce::String (n), { 8, 48 + 280 * (n - 1), 1084, 272 });
}

ModuleControls moduleControls (const juce::String& name, juce::Rectangle<int> module)
{
    const int X = module.getX(), Y = module.getY();
    const int Wi = juce::jmax (module.getWidth() - 8, 0);
    const int Hi = juce::jmax (module.getHeight() - 8, 0);
    const int c = X + 4 + Wi / 2;

    ModuleControls m;
    if (name == "fm")
    {
        const int t = juce::jmin (Hi, 14);
        const int combo = juce::jmin (Hi - t, 18);
        const int k = juce::jmax (juce::jmin (Wi / 2, Hi - t - combo - 18), 14);
        const int T = Y + 4 + t;
        m.title = { X + 4, Y + 4, Wi, t };
        m.selector = { X + 4, Y + 4 + Hi - combo, Wi, combo };
        m.knobs = { { c - k, T, k, k }, { c, T, k, k } };
        return m;
    }

    const int t = juce::jmin (Hi, 16);
    const int T = Y + 4 + t;
    if (name != "master")
        m.title = { X + 4, Y + 4, Wi, t };

    if (name == "vibrato" || name == "noise")
    {
        const int k = juce::jmax (juce::jmin (Wi / 2, Hi - t - 16), 16);
        m.knobs = { { c - k, T, k, k }, { c, T, k, k } };
    }
    else if (name == "peak" || name == "delay")
    {
        const int count = name == "peak" ? 3 : 4;
        const int k = juce::jmax (juce::jmin (Wi / count, Hi - t - 16), 14);
        const int x0 = name == "peak" ? X + 4 + Wi / 2 - (3 * k) / 2 : X + 4 + Wi / 2 - 2 * k;
        for (int i = 0; i < count; ++i)
            m.knobs.push_back ({ x0 + i * k, T, k, k });
    }
    else if (name == "master")
    {
        const int k = juce::jmax (juce::jmin (Wi, Hi - t - 16), 16);
        m.knobs = { { X + 4 + Wi / 2 - k / 2, T, k, k } };
    }
    return m;
}

juce::Point<int> fitAspect (double aspect, int width, int height)
{
    width = juce::jmax (width, 1);
    height = juce::jmax (height, 1);
    if (! (aspect > 0.0))
        return { width, height };
    // Rounded before comparing: a fitted size fits itself.
    if (const int fromWidth = juce::jmax (1, (int) std::lround ((double) width / aspect)); fromWidth <= height)
        return { width, fromWidth };
    return { juce::jmax (1, (int) std::lround ((double) height * aspect)), height };
}

SizeLimits sizeLimits (juce::Point<int> canvas, juce::Point<int> initialSize)
{
    SizeLimits limits;
    limits.aspect = (double) canvas.x / (double) canvas.y;
    const auto minimum = fitAspect (limits.aspect, juce::jmin (initialSize.x, minimumWidthLimit),
                                    juce::jmin (initialSize.y, minimumHeightLimit));
    const auto maximum = fitAspect (limits.aspect, maximumWidthLimit, maximumHeightLimit);
    limits.minWidth = minimum.x;
    limits.minHeight = minimum.y;
    limits.maxWidth = maximum.x;
    limits.maxHeight = maximum.y;
    return limits;
}

juce::Point<int> fitToScreen (juce::Point<int> canvas, juce::Rectangle<int> userArea)
{
    const double scale = juce::jmin ((double) juce::jmax (userArea.getHeight() - screenMargin, 0) / canvas.y,
                                     (double) juce::jmax (userArea.getWidth() - screenMargin, 0) / canvas.x);
    if (scale >= 1.0)
        return canvas;
    return { juce::jmax (1, (int) std::lround (canvas.x * scale)), juce::jmax (1, (int) std::lround (canvas.y * scale)) };
}
} // namespace EditorLayout
