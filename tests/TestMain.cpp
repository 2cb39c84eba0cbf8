#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // No update check reaches the network from the suite, however it is
    // started; the checker's own tests switch it back on for local servers.
    setenv ("VORLIN_NO_UPDATE_CHECK", "1", 1);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
