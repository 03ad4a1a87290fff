/*
 * Builds the fixed stereo inputs, each length samples long, from formulas or from a stretch of the
 * drum take.
 */
#include "GoldenSignals.h"
#include "NoisyDrumTake.h"
#include "TakeRandom.h"

#include <cmath>

namespace golden
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

Stereo stepsSignal()
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    gate::TakeRandom noise (99);
    for (int i = 0; i < length; ++i)
    {
        // Left draws before right for every sample; changing that order changes the hiss in both
        // channels.
        double l = 0.002 * noise.next();
        double r = 0.002 * noise.next();
        // The phase follows i throughout, so the tone runs on unbroken when its level steps at
        // 6720 and 11520 (140 and 240 ms).
        const double tone = std::sin (2.0 * pi * 220.0 * i / rate);
        if (i >= 1920 && i < 6720)
        {
            l += 0.1 * tone;   // -20 dB: opens
            r += 0.02 * tone;
        }
        else if (i >= 6720 && i < 11520)
        {
            l += 0.04 * tone;   // -28 dB: inside the band, stays open
            r += 0.016 * tone;
        }
        else if (i >= 11520 && i < 16320)
        {
            l += 0.028 * tone;   // -31 dB: closes after the hold
            r += 0.01 * tone;
        }
        else if (i >= 16320)
        {
            // Time restarts at the hit, so its sine begins at zero; the envelope falls to about 37
            // % after 40 ms.
            const double u = (i - 16320) / rate;
            const double hit = 0.8 * std::exp (-u / 0.04) * std::sin (2.0 * pi * 70.0 * u);
            l += hit;
            r += 0.6 * hit;
        }
        s.left[(size_t) i] = (float) l;
        s.right[(size_t) i] = (float) r;
    }
    return s;
}

Stereo takeSignal()
{
    const auto take = gate::NoisyDrumTake::make (rate);
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        // The remainder wraps to the take's start if it is shorter than 96000 + 20480 samples.
        s.left[(size_t) i] = take.getSample (0, (takeFrom + i) % take.getNumSamples());
        s.right[(size_t) i] = take.getSample (1, (takeFrom + i) % take.getNumSamples());
    }
    return s;
}

Stereo keyBurstSignal()
{
    Stereo s { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    // One period is 48 samples, so the burst spans 160 whole periods and starts and ends at a zero
    // crossing, without a click.
    for (int i = 3840; i < 11520; ++i) s.left[(size_t) i] = s.right[(size_t) i] = (float) (0.25 * std::sin (2.0 * pi * 1000.0 * i / rate));
    return s;
}

}   // namespace golden
