#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

// After the voices: stereo delay with spread, master level, the safety
// limiter, and the display values (meters, scope ring) the editor reads.
class OutputChain
{
public:
    static constexpr int scopeSize = 512;
    static constexpr float limiterCeiling = 0.94f;
    static constexpr float maxSpreadSeconds = 0.03f;   // at spread 1
    static constexpr float quietLevel = 1.0e-6f;       // -120 dB

    OutputChain() { setCoefficients (44100.0); }

    void prepare (double sampleRate);

    // Smoothers straight to these values, no ramp (after prepare).
    void jumpTo (float delayTimeMs, float masterDb, float feedback, float mix, float spread) noexcept;

    // Once per block, before the voices: new targets for the smoothers.
    void setTargets (float masterDb, float feedback, float mix, float spread) noexcept;

    // In place on the summed voices. left and right may be the same channel.
    void process (float* left, float* right, int numSamples, float delayTimeMs, bool limiterOn) noexcept;

    static float masterGainForDb (float db) noexcept { return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f; }

    // Published for the editor; written once per block (the scope per sample).
    // The scope's samples are atomics too, stored relaxed (a plain store on
    // x86): a display may see a ring half old, half new, but a plain float
    // read while the audio thread writes it is a data race.
    std::atomic<float> meterLeft { 0.0f }, meterRight { 0.0f };
    std::array<std::atomic<float>, scopeSize> scopeRing {};
    std::atomic<int> scopeWrite { 0 };

    // True when neither the input nor the delay's output has reached -120 dB
    // for longer than the delay reads back: the lines then hold nothing
    // louder, and without new input the output stays below it.
    bool isDelayQuiet() const noexcept { return getDelayLength() == 0 || quietSamples > readSpan; }

    float getLimiterGain() const noexcept { return limiterGain; }
    int getDelayLength() const noexcept { return (int) delayLeft.size(); }

private:
    void setCoefficients (double sampleRate) noexcept;
    float readDelay (const std::vector<float>& line, float delay) const noexcept;
    static float softLimit (float y) noexcept;

    double sampleRate = 44100.0;
    std::vector<float> delayLeft, delayRight;
    int delayWrite = 0;

    juce::SmoothedValue<float> delayTimeSmoothed, masterGainSmoothed, feedbackSmoothed, mixSmoothed, spreadSmoothed;

    int quietSamples = 0;   // since the last sample at or above quietLevel
    int readSpan = 0;       // farthest read behind the write position, in samples

    float limiterGain = 1.0f;
    float limiterAttack = 0.0f, limiterRelease = 0.0f, meterDecay = 0.0f;
};
