#pragma once

#include "GateChannel.h"

namespace gate
{

// The key's 24 dB/octave high-pass and low-pass (two Butterworth sections each). They act on
// the key only, never on the sound. Switching one on or off fades it in or out over 20 ms and
// a moved frequency glides in equal ratios, so nothing the detector hears ever jumps.
class KeyFilters
{
public:
    static constexpr double qA = 0.5411961;
    static constexpr double qB = 1.306563;

    // start: both off, nothing designed yet.
    void restart() noexcept;

    // Clean start: take both filters as set, without fades or glides.
    void takeAsSet (double keyhp, double keylp) noexcept;

    // Once per chunk of n samples: move fades and frequencies, design what moved, clear the
    // memories of a filter that is off. Returns true while a filter still glides or fades.
    bool beginChunk (int n, double keyhp, double keylp, double a20, double sampleRate, GateChannel& left, GateChannel& right) noexcept;

    bool anyOn() const noexcept { return hpOn || lpOn; }
    // This chunk's filters; the memories of one that is off hold zeros.
    bool highPassOn() const noexcept { return hpOn; }
    bool lowPassOn() const noexcept { return lpOn; }

    // Sample i of the chunk, in place on the two key samples.
    void apply (int i, double& kl, double& kr, GateChannel& left, GateChannel& right) const noexcept
    {
        if (hpOn)
        {
            const double mh = hm0 + dhm * (i + 1);
            kl += (vt::fx::filt (hpB, left.h2, vt::fx::filt (hpA, left.h1, kl)) - kl) * mh;
            kr += (vt::fx::filt (hpB, right.h2, vt::fx::filt (hpA, right.h1, kr)) - kr) * mh;
        }
        if (lpOn)
        {
            const double ml = lm0 + dlm * (i + 1);
            kl += (vt::fx::filt (lpB, left.l2, vt::fx::filt (lpA, left.l1, kl)) - kl) * ml;
            kr += (vt::fx::filt (lpB, right.l2, vt::fx::filt (lpA, right.l1, kr)) - kr) * ml;
        }
    }

    // End of chunk: non-finite state returns to rest.
    void guard() noexcept;

    double hpFrequency() const noexcept { return hpF; }
    double lpFrequency() const noexcept { return lpF; }
    double hpFade() const noexcept { return hpMix; }
    double lpFade() const noexcept { return lpMix; }

private:
    double hpF = 20.0, lpF = 20000.0;   // present frequencies, gliding
    double hpMix = 0.0, lpMix = 0.0;    // how far each is faded into the key
    double hpAt = 0.0, lpAt = 0.0;      // frequency the coefficients were made for
    bool hpReady = false, lpReady = false;
    vt::fx::Biquad hpA { 1, 0, 0, 0, 0 }, hpB { 1, 0, 0, 0, 0 };
    vt::fx::Biquad lpA { 1, 0, 0, 0, 0 }, lpB { 1, 0, 0, 0, 0 };

    // This chunk's fades (start and step per sample of the high-pass and low-pass mixes) and
    // which filters run.
    double hm0 = 0.0, dhm = 0.0, lm0 = 0.0, dlm = 0.0;
    bool hpOn = false, lpOn = false;
};

}   // namespace gate
