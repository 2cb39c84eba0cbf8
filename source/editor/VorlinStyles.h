#pragma once

// Component identifiers that choose a drawing variant of VorlinLookAndFeel
// (juce::Component::setComponentID). A control without one of these gets
// the default variant of its kind.
namespace VorlinStyle
{
    // Rotary sliders: the value arc grows from the middle; centre tick.
    inline constexpr const char* bipolarRotary = "BipolarRotary";

    // Horizontal sliders: metrics of the track and handle.
    inline constexpr const char* prominentLinear = "ProminentLinear";
    inline constexpr const char* matrixAmount = "MatrixAmount";
    inline constexpr const char* effectAmount = "EffectAmount";

    // Combo boxes. Flat: a plain body; "BareSelector" ignores colours set
    // on the box. Well: a recessed body.
    inline constexpr const char* bareSelector = "BareSelector";
    inline constexpr const char* compactSelector = "CompactSelector";
    inline constexpr const char* compactDropdown = "VorlinCompactDropdown";
    inline constexpr const char* noArrow = "NoArrow";
    inline constexpr const char* matrixSelector = "MatrixSelector";
    inline constexpr const char* lfoDropdown = "LfoDropdown";

    // Buttons: tabs, and the base look's plain segment.
    inline constexpr const char* lfoModeButton = "LfoModeButton";
    inline constexpr const char* envelopeTab = "EnvelopeTab";
    inline constexpr const char* limiterButton = "LimiterButton";
    inline constexpr const char* matrixRouteToggle = "MatrixRouteToggle";
    inline constexpr const char* lfoSegment = "LfoSegment";
    // A solid button in its own colour that nothing under it shows through.
    inline constexpr const char* noticeButton = "NoticeButton";
} // namespace VorlinStyle
