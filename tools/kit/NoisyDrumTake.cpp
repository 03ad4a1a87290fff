/*
 * Builds the take in stages: drum voices are added into a cleared stereo buffer, the mix is scaled
 * to a fixed peak, then hiss and hum go on top at levels the scaling does not touch. One random
 * generator feeds the snares first and the hiss afterwards, so the order of hits and samples is
 * part of the result. The hit tables drive both the synthesis and the list of start times.
 */
#include "NoisyDrumTake.h"
#include "TakeRandom.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace gate
{
namespace
{
constexpr double twoPi = 6.283185307179586;

struct Hit
{
    double beat;
    double seconds;
    double pan;
};

// The script rounds with Math.round: halves go up.
long roundHalfUp (double x) { return (long) std::floor (x + 0.5); }

// Adds voice(t) from the hit's start for its duration, wrapping round the end of the take,
// left scaled by min(1, 1 - pan) and right by min(1, 1 + pan).
void addHit (juce::AudioBuffer<float>& take, double rate, const Hit& hit, const std::function<double (double)>& voice)
{
    const long length = take.getNumSamples();
    const long start = roundHalfUp (hit.beat * NoisyDrumTake::beatSeconds * rate);
    const long count = roundHalfUp (hit.seconds * rate);
    // The pan only ever lowers the far side: 0.3 gives left 0.7 and right 1.0.
    const double left = std::min (1.0, 1.0 - hit.pan);
    const double right = std::min (1.0, 1.0 + hit.pan);
    auto* l = take.getWritePointer (0);
    auto* r = take.getWritePointer (1);

    for (long i = 0; i < count; ++i)
    {
        const double v = voice ((double) i / rate);
        // The last tom rings past the end: at 48000 Hz it starts at 220608 and lasts 52800 samples
        // in a take of 230400, so its final 43008 land at the beginning and the take loops without
        // a cut.
        const long at = (start + i) % length;
        l[at] += (float) (v * left);
        r[at] += (float) (v * right);
    }
}

const Hit kicks[] = { { 0.0, 0.9, 0.0 }, { 2.5, 0.9, 0.0 }, { 4.0, 0.9, 0.0 }, { 5.5, 0.9, 0.0 } };
const Hit snares[] = { { 1.0, 0.6, 0.08 }, { 3.0, 0.6, 0.08 }, { 5.0, 0.6, 0.08 } };
struct Tom
{
    Hit hit;
    double frequency;
};
const Tom toms[] = { { { 7.0, 1.1, -0.3 }, 165.0 }, { { 7.33, 1.1, 0.0 }, 125.0 }, { { 7.66, 1.1, 0.3 }, 92.0 } };
}   // namespace

juce::AudioBuffer<float> NoisyDrumTake::make (double rate)
{
    const int length = (int) roundHalfUp ((double) beats * beatSeconds * rate);
    // At least one sample, so the modulo in addHit has a nonzero divisor.
    juce::AudioBuffer<float> take (2, std::max (length, 1));
    take.clear();
    TakeRandom random (4242);

    for (const auto& hit : kicks)
        addHit (take, rate, hit, [] (double t) {
            // The exponential inside the phase makes the pitch fall: its derivative is 48 + 113.3
            // Hz at the start, settling to 48. The last factor ramps up over 0.6 ms to avoid a
            // click.
            return std::sin (twoPi * (48.0 * t + 3.4 * (1.0 - std::exp (-t / 0.03)))) * std::exp (-t / 0.16) * std::min (1.0, t / 0.0006);
        });

    double smoothed = 0.0;   // one noise shared by every snare, as the script keeps it
    for (const auto& hit : snares)
        addHit (take, rate, hit, [&] (double t) {
            // A one-pole low-pass over the noise. It draws once per sample, so changing a snare's
            // length also shifts the hiss drawn later.
            smoothed += 0.6 * (random.next() - smoothed);
            return 0.9 * (0.6 * smoothed * std::exp (-t / 0.09) + 0.5 * std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.06))
                   * std::min (1.0, t / 0.0005);
        });

    for (const auto& tom : toms)
    {
        const double f = tom.frequency;
        addHit (take, rate, tom.hit, [f] (double t) {
            // The sweep scales with the tom, starting at 1.3 times its frequency: 214.5 Hz falling
            // to 165 for the first.
            return 0.8 * std::sin (twoPi * (f * t + 0.012 * f * (1.0 - std::exp (-t / 0.04)))) * std::exp (-t / 0.22)
                   * std::min (1.0, t / 0.0008);
        });
    }

    double peak = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < take.getNumSamples(); ++i) peak = std::max (peak, (double) std::abs (take.getSample (c, i)));
    // One scale from the louder channel keeps the panning, and a silent take is left as it is
    // rather than divided by zero.
    const double scale = peak > 0.0 ? drumPeak / peak : 1.0;

    auto* l = take.getWritePointer (0);
    auto* r = take.getWritePointer (1);
    for (int i = 0; i < take.getNumSamples(); ++i)
    {
        // Left draws before right; swapping them would change both channels. The hum is common to
        // both.
        const double hissL = hissLevel * random.next();
        const double hissR = hissLevel * random.next();
        const double hum = humLevel * std::sin (twoPi * 50.0 * (double) i / rate);
        l[i] = (float) ((double) l[i] * scale + hissL + hum);
        r[i] = (float) ((double) r[i] * scale + hissR + hum);
    }
    return take;
}

std::vector<double> NoisyDrumTake::hitSeconds()
{
    // Grouped by drum, not sorted by time: the last kick at 3.3 s is followed by the first snare
    // at 0.6 s.
    std::vector<double> out;
    for (const auto& hit : kicks) out.push_back (hit.beat * beatSeconds);
    for (const auto& hit : snares) out.push_back (hit.beat * beatSeconds);
    for (const auto& tom : toms) out.push_back (tom.hit.beat * beatSeconds);
    return out;
}

}   // namespace gate
