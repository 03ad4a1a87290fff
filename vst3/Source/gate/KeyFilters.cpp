/*
 * Works out, once per chunk, how far the key's high-pass and low-pass are faded in, where their
 * frequencies have glided to and the coefficients for them. beginChunk leaves the start and step
 * of each fade for apply to interpolate, so it has to run first. Both channels share this state,
 * but each carries its own filter memories.
 */
#include "KeyFilters.h"
#include "GateMath.h"

#include <cmath>

#include <juce_core/juce_core.h>

namespace gate
{

namespace
{
constexpr double hpOffBelow = 20.5;      // keyhp at or below: high-pass off
constexpr double lpOffAbove = 19900.0;   // keylp at or above: low-pass off

// Equal-ratio glide towards the setting; a filter that fades in starts at its setting.
double glideFrequency (double now, double target, double fadeBefore, double a20, double lo, double hi) noexcept
{
    // Each call covers the fraction a20 of the remaining ratio: with a20 = 0.5, 100 Hz heading for
    // 400 Hz gives 200, then about 283.
    double f = fadeBefore > 0.0 ? now * std::pow (target / now, a20) : target;
    // Written as a negated range test so that NaN also lands on the target. The snap within 0.1 %
    // ends the glide, which would otherwise only creep closer.
    if (! (f >= lo && f <= hi) || std::abs (f - target) < target * 0.001) f = target;
    return f;
}
}   // namespace

void KeyFilters::restart() noexcept
{
    hpF = 20.0;
    lpF = 20000.0;
    hpMix = lpMix = 0.0;
    hpAt = lpAt = 0.0;
    hpReady = lpReady = false;
    hm0 = dhm = lm0 = dlm = 0.0;
    hpOn = lpOn = false;
}

void KeyFilters::takeAsSet (double keyhp, double keylp) noexcept
{
    // Forces a new design in the next beginChunk.
    hpReady = lpReady = false;
    hpF = keyhp;
    lpF = keylp;
    hpMix = keyhp > hpOffBelow ? 1.0 : 0.0;
    lpMix = keylp < lpOffAbove ? 1.0 : 0.0;
}

bool KeyFilters::beginChunk (int n, double keyhp, double keylp, double a20, double sampleRate, GateChannel& left,
                             GateChannel& right) noexcept
{
    const bool hpWanted = keyhp > hpOffBelow;
    const bool lpWanted = keylp < lpOffAbove && keylp < 0.45 * sampleRate;

    // A full fade lasts 0.02 s: at 48000 Hz that is 960 samples, so a chunk of 96 moves the mix by
    // 0.1. n must be above 0, as the steps below divide by it.
    const double stepMix = n / (0.02 * sampleRate);
    hm0 = hpMix;
    const double hm1 = hpWanted ? std::min (1.0, hm0 + stepMix) : std::max (0.0, hm0 - stepMix);
    hpMix = hm1;
    lm0 = lpMix;
    const double lm1 = lpWanted ? std::min (1.0, lm0 + stepMix) : std::max (0.0, lm0 - stepMix);
    lpMix = lm1;
    // Either end above 0 keeps the filter running, so the chunk in which a fade reaches 0 is still
    // filtered.
    hpOn = hm0 > 0.0 || hm1 > 0.0;
    lpOn = lm0 > 0.0 || lm1 > 0.0;

    // A filter fading out stays at the frequency it had.
    if (hpWanted) hpF = glideFrequency (hpF, keyhp, hm0, a20, 20.0, 8000.0);
    if (lpWanted) lpF = glideFrequency (lpF, keylp, lm0, a20, 200.0, 20000.0);

    if (hpOn && (! hpReady || ! juce::exactlyEqual (hpAt, hpF)))
    {
        hpReady = true;
        hpAt = hpF;
        hpA = vt::fx::biquad (vt::fx::BiquadType::highPass, hpF, qA, sampleRate);
        hpB = vt::fx::biquad (vt::fx::BiquadType::highPass, hpF, qB, sampleRate);
    }
    if (lpOn && (! lpReady || ! juce::exactlyEqual (lpAt, lpF)))
    {
        lpReady = true;
        lpAt = lpF;
        lpA = vt::fx::biquad (vt::fx::BiquadType::lowPass, lpF, qA, sampleRate);
        lpB = vt::fx::biquad (vt::fx::BiquadType::lowPass, lpF, qB, sampleRate);
    }

    // Zeroed memories let a later fade-in start from rest instead of from old key samples.
    if (! hpOn) { left.h1 = left.h2 = right.h1 = right.h2 = {}; }
    if (! lpOn) { left.l1 = left.l2 = right.l1 = right.l2 = {}; }

    dhm = (hm1 - hm0) / n;
    dlm = (lm1 - lm0) / n;

    return (hpOn && (! juce::exactlyEqual (hpF, keyhp) || hm1 < 1.0)) || (lpOn && (! juce::exactlyEqual (lpF, keylp) || lm1 < 1.0));
}

void KeyFilters::guard() noexcept
{
    if (! std::isfinite (hpMix)) hpMix = 0.0;
    if (! std::isfinite (lpMix)) lpMix = 0.0;
    if (! std::isfinite (hpF)) hpF = 20.0;
    if (! std::isfinite (lpF)) lpF = 20000.0;
}

}   // namespace gate
