#pragma once

// Whole-octave and whole-semitone frequency ratios for bank tuning. Out-of-range
// steps stick to the last entry rather than extrapolate: a stray parameter
// value must not throw a bank out of the audible range.

namespace DSP
{

// 2^o for o = -4 .. +4.
inline double octaveRatio (int octave)
{
    static constexpr double ratios[9] = { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
    const int o = octave < -4 ? -4 : (octave > 4 ? 4 : octave);
    return ratios[o + 4];
}

// 2^(s/12) for s = -11 .. +11, each the double nearest to the exact power.
inline double semitoneRatio (int semitone)
{
    static constexpr double ratios[23] = {
        0.5297315471796477, 0.5612310241546865, 0.5946035575013605, 0.6299605249474366,
        0.6674199270850172, 0.7071067811865476, 0.7491535384383408, 0.7937005259840998,
        0.8408964152537145, 0.8908987181403393, 0.9438743126816935, 1.0,
        1.0594630943592953, 1.122462048309373,  1.189207115002721,  1.2599210498948732,
        1.3348398541700344, 1.4142135623730951, 1.4983070768766815, 1.5874010519681996,
        1.681792830507429,  1.7817974362806785, 1.887748625363387
    };
    const int s = semitone < -11 ? -11 : (semitone > 11 ? 11 : semitone);
    return ratios[s + 11];
}

} // namespace DSP
