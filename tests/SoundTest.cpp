// Whole-instrument checks through processBlock: what a musician hears.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Rendered
{
    std::vector<float> left, right;
};

class Instrument
{
public:
    Instrument()
    {
        processor.prepareToPlay (rate, blockSize);
        midi.ensureSize (2048);
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void noteOn (int note, int velocity = 100) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0); }
    void noteOff (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    Rendered render (double seconds)
    {
        Rendered out;
        const int total = (int) (seconds * rate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < total; done += blockSize)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
            const int n = std::min (blockSize, total - done);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        return out;
    }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
};

float rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

// Frequency of the strongest spectral peak within +-range cents of around,
// from a Hann-windowed DFT scanned in 0.2-cent steps.
double strongestPartial (const std::vector<float>& x, size_t from, size_t length, double around, double rangeCents = 80.0)
{
    double bestHz = around, bestPower = -1.0;
    for (double cents = -rangeCents; cents <= rangeCents; cents += 0.2)
    {
        const double hz = around * std::pow (2.0, cents / 1200.0);
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / (double) length);
            re += window * x[from + n] * std::cos (w * (double) n);
            im += window * x[from + n] * std::sin (w * (double) n);
        }
        const double power = re * re + im * im;
        if (power > bestPower)
        {
            bestPower = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }
} // namespace

TEST (Sound, DefaultNoteIsAudibleInTuneAndDiesAfterRelease)
{
    struct { int note; double hz; } notes[] = { { 57, 220.0 }, { 69, 440.0 }, { 45, 110.0 } };
    for (const auto& n : notes)
    {
        Instrument inst;
        inst.set ("delayMix", 0.0f); // hear the voice itself, no echoes
        inst.noteOn (n.note);
        const auto held = inst.render (1.0);
        EXPECT_GT (rms (held.left, 4800, held.left.size()), 0.01f) << n.note;

        const double measured = strongestPartial (held.left, 12000, 24000, n.hz);
        EXPECT_NEAR (centsBetween (measured, n.hz), 0.0, 5.0) << "note " << n.note << " measured " << measured;

        inst.noteOff (n.note);
        inst.render (0.31); // stage 8 lasts 0.3 s
        const auto after = inst.render (0.1);
        EXPECT_EQ (rms (after.left, 0, after.left.size()), 0.0f) << n.note;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            EXPECT_FALSE (inst.processor.getVoice (v).isSounding());
    }
}

TEST (Sound, FullChordPlaysAndTheNextNoteSteals)
{
    Instrument inst;
    for (int n = 0; n < 24; ++n)
        inst.noteOn (36 + 2 * n, 90);
    const auto chord = inst.render (0.2);
    int sounding = 0;
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        sounding += inst.processor.getVoice (v).isSounding() ? 1 : 0;
    EXPECT_EQ (sounding, 24);
    EXPECT_GT (rms (chord.left, 4800, chord.left.size()), 0.05f);
    for (float s : chord.left)
        ASSERT_LT (std::fabs (s), 1.0f);

    inst.noteOn (100);
    inst.render (0.01);
    EXPECT_EQ (inst.processor.getVoiceNote (0), 100);
    EXPECT_EQ (inst.processor.getNextVoiceIndex(), 1);
}

TEST (Sound, VectorAndLaneByLaneFiltersGiveTheSameOutput)
{
    auto play = [] (bool laneByLane)
    {
        Instrument inst;
        inst.processor.setLaneByLaneFilters (laneByLane);
        inst.set ("sharedFilter1_type", 1.0f);
        inst.set ("sharedFilter2_type", 2.0f);
        inst.set ("sharedFilterTopology", 1.0f);
        inst.set ("sharedFilter2_pan", -0.4f);
        inst.set ("b1_peakNoise", 0.0f); // peak exciter only: no random noise
        inst.set ("b2_peakNoise", 0.0f);
        inst.set ("b3_peakNoise", 0.0f);
        inst.set ("mod1_enabled", 1.0f);
        inst.set ("mod1_source", 4.0f);      // LFO 1
        inst.set ("mod1_destination", 8.0f); // Filter 1 Cutoff
        inst.set ("mod1_amount", 0.5f);
        inst.set ("lfo1_rate", 3.0f);
        for (int n : { 48, 55, 60, 64, 67 })
            inst.noteOn (n);
        return inst.render (0.3);
    };

    const auto vector = play (false);
    const auto lanes = play (true);
    ASSERT_EQ (vector.left.size(), lanes.left.size());
    EXPECT_GT (rms (vector.left, 0, vector.left.size()), 0.01f);
    for (size_t i = 0; i < vector.left.size(); ++i)
    {
        ASSERT_EQ (vector.left[i], lanes.left[i]) << i;
        ASSERT_EQ (vector.right[i], lanes.right[i]) << i;
    }
}

// Each voice rendered alone (the benchmarks' lane-by-lane engine) must be the
// same instrument: only the order in which voices are summed differs.
TEST (Sound, VoicesRenderedAloneSoundLikeTheGroups)
{
    auto play = [] (bool alone, int routeMode)
    {
        Instrument inst;
        inst.processor.setLaneByLaneRendering (alone);
        inst.set ("modRouteMode", (float) routeMode);
        inst.set ("modRouteAmountA", 0.6f);
        inst.set ("modRouteAmountB", 0.3f);
        inst.set ("sharedFilter2_type", 2.0f);
        inst.set ("b2_pan", 0.5f);
        for (int b = 1; b <= 3; ++b)
            inst.set (("b" + std::to_string (b) + "_peakNoise").c_str(), 0.0f); // no random noise
        inst.set ("mod1_enabled", 1.0f);
        inst.set ("mod1_source", 4.0f);      // LFO 1
        inst.set ("mod1_destination", 8.0f); // Filter 1 Cutoff
        inst.set ("mod1_amount", 0.5f);
        for (int n : { 40, 47, 52, 55, 59, 64 })
            inst.noteOn (n);
        return inst.render (0.3);
    };

    for (int routeMode : { 0, 3 })
    {
        const auto groups = play (false, routeMode);
        const auto alone = play (true, routeMode);
        ASSERT_EQ (groups.left.size(), alone.left.size());
        EXPECT_GT (rms (groups.left, 0, groups.left.size()), 0.01f);
        float worst = 0.0f;
        for (size_t i = 0; i < groups.left.size(); ++i)
            worst = std::max ({ worst, std::fabs (groups.left[i] - alone.left[i]), std::fabs (groups.right[i] - alone.right[i]) });
        EXPECT_LT (worst, 1.0e-5f) << "route mode " << routeMode;
    }
}

TEST (Sound, BankPanPlacesABankInTheStereoImage)
{
    auto play = [] (float pan)
    {
        Instrument inst;
        inst.set ("b2_vol", 0.0f);
        inst.set ("b3_vol", 0.0f);
        inst.set ("b1_pan", pan);
        inst.set ("b1_peakNoise", 0.0f); // peak exciter only: no random noise
        inst.set ("delayMix", 0.0f);
        inst.noteOn (60);
        return inst.render (0.3);
    };

    const auto centre = play (0.0f);
    for (size_t i = 0; i < centre.left.size(); ++i)
        ASSERT_EQ (centre.left[i], centre.right[i]);

    const auto hardLeft = play (-1.0f);
    EXPECT_GT (rms (hardLeft.left, 0, hardLeft.left.size()), 0.01f);
    EXPECT_EQ (rms (hardLeft.right, 0, hardLeft.right.size()), 0.0f);
    // Panning does not change the level of the side it moves to.
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ (hardLeft.left[i], centre.left[i]) << i;

    const auto halfRight = play (0.5f);
    const float l = rms (halfRight.left, 0, halfRight.left.size()), r = rms (halfRight.right, 0, halfRight.right.size());
    EXPECT_NEAR (l / r, 0.5f, 0.01f);
}

TEST (Sound, NoParameterExtremeBreaksTheOutput)
{
    VorlinV2AudioProcessor reference;
    const auto& params = reference.getParameters();
    for (int index = 0; index < params.size(); ++index)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
        for (float end : { 0.0f, 1.0f })
        {
            Instrument inst;
            auto* target = inst.processor.apvts.getParameter (p->getParameterID());
            target->setValueNotifyingHost (end);
            inst.noteOn (60);
            inst.noteOn (84, 30);
            const auto out = inst.render (0.08);
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i]))
                    << p->getParameterID() << " at " << end << " sample " << i;
                if (p->getParameterID() == "limiterEnabled")
                    continue;
                ASSERT_LT (std::fabs (out.left[i]), 1.0f) << p->getParameterID() << " at " << end;
                ASSERT_LT (std::fabs (out.right[i]), 1.0f) << p->getParameterID() << " at " << end;
            }
        }
    }
}
