#include "GateEngine.h"
#include "GateMath.h"
#include "GateSpecs.h"
#include "fx/ChunkLoops.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace gate
{

namespace
{
constexpr double maxLookMs = 10.0;

// True when all n values are zeros of either sign: with the sign bit shifted out, a zero's
// bits are all 0 and every other value's (NaN too) are not. Branch-free, so it vectorises.
bool allZero (const double* x, int n) noexcept
{
    std::uint64_t heard = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint64_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        heard |= bits << 1;
    }
    return heard == 0;
}

}   // namespace

Engine::Engine() : vt::fx::Processor (Setting::numSettings, Setting::mix, Setting::out, Setting::bypass) {}

void Engine::start()
{
    // The detector window follows the rate alone, which only prepare changes.
    window = std::min (std::max (roundEven (WINDOW_MS / 1000.0 * sampleRate), 1), SlideMax::capacity - 2);
    for (auto* ch : { &chL, &chR })
    {
        ch->env.clear (window);
        ch->g = 1.0;
        ch->on = ch->hold = 0;
        ch->red = 0.0;
        ch->s1 = ch->gs = 1.0;
        ch->rounding = false;
    }
    wake = 0;
    fresh = true;
    settle = 0;
    flips = 0;
    gMin = gMax = 1.0;
    keyPk = 0.0;
    usingExt = false;
    rng = 40.0;
    keyFilters.restart();
    lis = 0.0;
    reportBox.clear();
    smoothK = 1.0 - std::exp (-1.0 / (SMOOTH_S * sampleRate));
    floorRange = kDownRange = redGain = redMinGain = nan;
    thrAt = hystAt = kDownRelease = nanF;
}

void Engine::reset()
{
    for (auto* ch : { &chL, &chR })
    {
        ch->env.clear (window);
        ch->clearFilters();
        ch->on = ch->hold = 0;
        ch->red = 0.0;
    }
    wake = 0;
    fresh = true;
}

int Engine::latencyFor()
{
    const double set = settings()[Setting::look];
    const double ms = std::isfinite (set) ? std::min (std::max (set, 0.0), maxLookMs) : 0.0;
    return std::min (std::max (roundEven (ms / 1000.0 * sampleRate), 0), maxDelay);
}

// At rest for silence: shut for a gate or expander, open for a ducker, nothing gliding.
void Engine::cleanStart (int modeNow, const float* s)
{
    fresh = false;
    keyFilters.takeAsSet (s[Setting::keyhp], s[Setting::keylp]);
    lis = s[Setting::listen] > 0.5f ? 1.0 : 0.0;
    rng = s[Setting::range];
    const double g = modeNow == duckMode ? 1.0 : std::exp (-NL * s[Setting::range]);
    for (auto* ch : { &chL, &chR })
    {
        ch->g = g;
        ch->red = modeNow == expanderMode ? (double) s[Setting::range] : 0.0;
        ch->s1 = ch->gs = g;
        ch->rounding = false;
    }
    gMin = gMax = g;
    settle = 0;
    seen = { s[Setting::threshold], s[Setting::hyst], s[Setting::ratio], s[Setting::knee], s[Setting::keyhp],
             s[Setting::keylp],     s[Setting::link], s[Setting::mode],  s[Setting::ext] };
}

// The key as the detector hears it: through the key filters when one is on, kept for KEY
// LISTEN when it plays, and as magnitudes for the detector.
template <bool Filters>
void Engine::keyPass (const double* keyInL, const double* keyInR, double* magL, double* magR, int n, bool listening) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double kl = keyInL[i], kr = keyInR[i];
        if constexpr (Filters) keyFilters.apply (i, kl, kr, chL, chR);
        magL[i] = std::abs (kl);
        magR[i] = std::abs (kr);
        if (listening)
        {
            // What KEY LISTEN plays keeps to the input's own +-64: a filter's overshoot on a
            // full-scale key must not leave louder than any input can.
            kbL[i] = std::min (std::max (kl, -64.0), 64.0);
            kbR[i] = std::min (std::max (kr, -64.0), 64.0);
        }
    }
}

// The detectors' linked levels for the chunk's key.
void Engine::levels (const double* keyInL, const double* keyInR, double* dL, double* dR, int n, bool listening, double linkAmount) noexcept
{
    double eL[chunkSize], eR[chunkSize];
    if (keyFilters.anyOn()) keyPass<true> (keyInL, keyInR, eL, eR, n, listening);
    else keyPass<false> (keyInL, keyInR, eL, eR, n, listening);
    keyPk = std::max (keyPk, SlideMax::runPair (chL.env, chR.env, eL, eR, eL, eR, n));

    for (int i = 0; i < n; ++i)
    {
        const double m = std::max (eL[i], eR[i]);
        dL[i] = eL[i] + linkAmount * (m - eL[i]);
        dR[i] = eR[i] + linkAmount * (m - eR[i]);
    }
}

// `levels` for a key of zeros (no key filter, no KEY LISTEN) into detectors that hold only
// zeros: every magnitude and window maximum is 0, so the passes would give each sample the
// one level made here, and the detectors need only take the zeros in. Silence after silence
// costs no detector work, to the same bytes.
double Engine::quietLevel (int n, double linkAmount) noexcept
{
    chL.env.pushZeros (n);
    chR.env.pushZeros (n);
    keyPk = std::max (keyPk, 0.0);
    const double e = 0.0, m = std::max (e, e);
    return e + linkAmount * (m - e);
}

// Whether a gate or ducker, with nothing gliding or settling, rests through a chunk whose
// levels all equal `level` on both channels: the sample loop would then leave every state as
// it is (decideChannels' test, on one copy of the level).
bool Engine::restsAt (double level) const noexcept
{
    if (mExp) return false;
    if (mDuck) return restsThrough<duckMode> (chL, dec, &level, 1) && restsThrough<duckMode> (chR, dec, &level, 1);
    return restsThrough<gateMode> (chL, dec, &level, 1) && restsThrough<gateMode> (chR, dec, &level, 1);
}

// Both channels' decisions for the chunk. Only a RANGE glide moves the floor per sample.
template <int M>
int Engine::decideBoth (const double* dL, const double* dR, double* gainL, double* gainR, int n, bool gliding, double r0, double dr,
                        bool settling, double kS) noexcept
{
    // The smallest and largest gain of the chunk gather into gMin and gMax.
    if (! gliding) return decideChannels<M, false> (chL, chR, dec, dL, dR, nullptr, nullptr, settling, kS, gainL, gainR, n, gMin, gMax);

    double rngAt[chunkSize], floorAt[chunkSize];
    for (int i = 0; i < n; ++i)
    {
        rngAt[i] = r0 + dr * (i + 1);
        floorAt[i] = std::exp (-NL * rngAt[i]);
    }
    return decideChannels<M, true> (chL, chR, dec, dL, dR, rngAt, floorAt, settling, kS, gainL, gainR, n, gMin, gMax);
}

// The sound delayed by the look-ahead, times the gain. The frame's dry line already delays the
// cleaned input by exactly the latency in force (and empties whenever this engine resets), so
// its samples are the look-ahead's: the engine keeps no line of its own.
void Engine::lookAhead (double* x, const double* delayed, const double* gains, int n) noexcept
{
    for (int i = 0; i < n; ++i) x[i] = delayed[i] * gains[i];
}

void Engine::lookAhead (double* x, const double* delayed, double gain, int n) noexcept
{
    for (int i = 0; i < n; ++i) x[i] = delayed[i] * gain;
}

void Engine::run (double* L, double* R, int n)
{
#if VT_FX_WIDE_PATH
    if (vt::fx::wideVectors()) runWide (L, R, n);
    else runBase (L, R, n);
#else
    runChunk (L, R, n);
#endif
}

#if VT_FX_WIDE_PATH
// The chunk with everything it calls in line, once for each instruction set.
void Engine::runWide (double* L, double* R, int n) noexcept { runChunk (L, R, n); }

void Engine::runBase (double* L, double* R, int n) noexcept { runChunk (L, R, n); }
#endif

void Engine::runChunk (double* L, double* R, int n) noexcept
{
    const int D = appliedLatency;
    const float* s = settings();
    const int modeNow = std::min (std::max (roundEven (s[Setting::mode]), 0), 2);
    const double a20 = glideCoefficient (n);
    const int settleN = roundEven (SETTLE_S * sampleRate);

    if (fresh) cleanStart (modeNow, s);

    // Decision settings: a move starts a quarter second of settling (NaN always differs).
    const float present[9] = { s[Setting::threshold], s[Setting::hyst], s[Setting::ratio], s[Setting::knee], s[Setting::keyhp],
                               s[Setting::keylp],     s[Setting::link], s[Setting::mode],  s[Setting::ext] };
    for (size_t k = 0; k < seen.size(); ++k)
    {
        if (! juce::exactlyEqual (present[k], seen[k]))
        {
            seen[k] = present[k];
            settle = settleN;
        }
    }

    // RANGE glides; only then does the floor move per sample.
    const double rangeSet = s[Setting::range];
    const double r0 = rng;
    double r1 = r0 + (rangeSet - r0) * a20;
    if (std::abs (rangeSet - r1) < 0.002) r1 = rangeSet;
    rng = r1;
    const bool gliding = ! juce::exactlyEqual (r1, r0);
    const double dr = (r1 - r0) / n;

    if (keyFilters.beginChunk (n, s[Setting::keyhp], s[Setting::keylp], a20, sampleRate, chL, chR)) settle = settleN;

    const bool settling = settle > 0;

    mExp = modeNow == expanderMode;
    mDuck = modeNow == duckMode;
    makeDecisionConstants (s, r1, D);

    usingExt = s[Setting::ext] > 0.5f && hasSide;
    const double* keyInL = usingExt ? keyL : L;
    const double* keyInR = usingExt ? keyR : R;
    const double linkAmount = s[Setting::link] / 100.0;

    // KEY LISTEN's glide for this chunk, known now so the key is kept only when it plays.
    const double l0 = lis;
    double l1 = l0 + ((s[Setting::listen] > 0.5f ? 1.0 : 0.0) - l0) * a20;
    if (l1 < 1e-4) l1 = 0.0;
    else if (l1 > 0.9999) l1 = 1.0;
    const bool listening = l0 > 0.0 || l1 > 0.0;

    // The chunk in passes over arrays: key, detectors, link, decisions, look-ahead. A silent
    // key into empty detectors gives one level for the whole chunk; when both channels rest at
    // that level, their gains are constants and no array is made.
    const bool quiet = quietKeyAllowed && ! keyFilters.anyOn() && ! listening && chL.env.holdsOnlyZeros() && chR.env.holdsOnlyZeros()
                       && allZero (keyInL, n) && allZero (keyInR, n);
    const double level = quiet ? quietLevel (n, linkAmount) : 0.0;
    if (quiet && ! gliding && ! settling && ! chL.rounding && ! chR.rounding && restsAt (level))
    {
        stayAtRest (chL, dec, gMin, gMax);
        stayAtRest (chR, dec, gMin, gMax);
        lookAhead (L, dryL, chL.g, n);
        lookAhead (R, dryR, chR.g, n);
    }
    else
    {
        double dL[chunkSize], dR[chunkSize];
        if (quiet)
        {
            std::fill (dL, dL + n, level);
            std::fill (dR, dR + n, level);
        }
        else { levels (keyInL, keyInR, dL, dR, n, listening, linkAmount); }

        double gainL[chunkSize], gainR[chunkSize];
        int flipsNow;
        if (mDuck) flipsNow = decideBoth<duckMode> (dL, dR, gainL, gainR, n, gliding, r0, dr, settling, smoothK);
        else if (mExp) flipsNow = decideBoth<expanderMode> (dL, dR, gainL, gainR, n, gliding, r0, dr, settling, smoothK);
        else flipsNow = decideBoth<gateMode> (dL, dR, gainL, gainR, n, gliding, r0, dr, settling, smoothK);
        flips = addFlips (flips, flipsNow);

        lookAhead (L, dryL, gainL, n);
        lookAhead (R, dryR, gainR, n);
    }

    settle = std::max (settle - n, 0);

    lis = l1;
    keyListen (L, R, n, l0, l1);
    wakeFade (L, R, n, D);
    guard (s);
    publish();
}

// Decision constants, once per chunk. HOLD counts from the moment the level falls, so the
// detector's own window is part of it; the look-ahead is added so the delayed sound is not
// cut short. The exponentials are made only when their inputs move.
void Engine::makeDecisionConstants (const float* s, double r1, int D) noexcept
{
    if (! juce::exactlyEqual (r1, floorRange))
    {
        floorRange = r1;
        floorOfRange = std::exp (-NL * r1);
    }
    const float thr = s[Setting::threshold], hyst = s[Setting::hyst];
    if (! juce::exactlyEqual (thr, thrAt)) thOpenOf = std::exp (NL * (double) thr);
    if (! juce::exactlyEqual (thr, thrAt) || ! juce::exactlyEqual (hyst, hystAt)) thCloseOf = std::exp (NL * (double) (thr - hyst));
    thrAt = thr;
    hystAt = hyst;
    const float release = s[Setting::release];
    if (! juce::exactlyEqual (r1, kDownRange) || ! juce::exactlyEqual (release, kDownRelease))
    {
        kDownRange = r1;
        kDownRelease = release;
        kDownOf = std::exp (-NL * r1 / std::max ((double) release / 1000.0 * sampleRate, 1.0));
    }

    dec.rngNow = r1;
    dec.floorNow = floorOfRange;
    dec.thr = thr;
    dec.ratio = s[Setting::ratio];
    dec.knee = s[Setting::knee];
    dec.thOpen = thOpenOf;
    dec.thClose = thCloseOf;
    dec.openBelow = std::min (r1 / 2.0, 1.0);
    const double h = (double) s[Setting::hold] < 1.05 ? 0.0 : (double) s[Setting::hold];
    dec.holdN = std::max (roundEven (h / 1000.0 * sampleRate) - window, 0) + D;
    dec.stepA = (1.0 - dec.floorNow) / std::max ((double) s[Setting::attack] / 1000.0 * sampleRate, 1.0);
    dec.kDown = kDownOf;
    dec.kUp = 1.0 / dec.kDown;
}

// What the detector hears replaces both the sound and the untouched signal; BYPASS still
// brings the true input back.
void Engine::keyListen (double* L, double* R, int n, double l0, double l1) noexcept
{
    if (! (l0 > 0.0 || l1 > 0.0)) return;

    const double keep = 1.0 - std::max (bypassNow, 0.0);
    for (int i = 0; i < n; ++i)
    {
        const double t = l0 + (l1 - l0) * (i + 1) / n;
        L[i] += (kbL[i] - L[i]) * t;
        R[i] += (kbR[i] - R[i]) * t;
        dryL[i] += (kbL[i] - dryL[i]) * t * keep;
        dryR[i] += (kbR[i] - dryR[i]) * t * keep;
    }
}

// After a clean start the lines are empty: the sound comes back D samples later and is
// faded in from then over 4 ms, the untouched signal with it, so it never returns as a step.
void Engine::wakeFade (double* L, double* R, int n, int D) noexcept
{
    const int fadeN = std::max (roundEven (WAKE_S * sampleRate), 1);
    const int end = D + fadeN;
    if (wake >= end) return;

    for (int i = 0; i < n; ++i)
    {
        const double k = (double) (wake + i - D + 1) / (double) fadeN;
        if (k >= 1.0) break;
        const double km = std::max (k, 0.0);
        L[i] *= km;
        R[i] *= km;
        dryL[i] *= km;
        dryR[i] *= km;
    }
    // Saturates once the fade is over, so it never wraps on a long session.
    wake = std::min (wake + n, end);
}

void Engine::guard (const float* s) noexcept
{
    for (auto* ch : { &chL, &chR })
    {
        // A filter that is off had its memories cleared this chunk: nothing to flush.
        if (keyFilters.highPassOn())
        {
            vt::fx::flush (ch->h1);
            vt::fx::flush (ch->h2);
        }
        if (keyFilters.lowPassOn())
        {
            vt::fx::flush (ch->l1);
            vt::fx::flush (ch->l2);
        }
        if (! (ch->g > 0.0 && ch->g <= 1.0)) ch->g = 1.0;
        if (! (ch->red >= 0.0)) ch->red = 0.0;
        if (ch->hold < 0) ch->hold = 0;
        if (! std::isfinite (ch->s1) || ! std::isfinite (ch->gs))
        {
            ch->s1 = ch->gs = ch->g;
            ch->rounding = false;
        }
    }
    if (! std::isfinite (gMin) || ! std::isfinite (gMax)) gMin = gMax = 1.0;
    if (! std::isfinite (keyPk)) keyPk = 0.0;
    if (! std::isfinite (rng)) rng = s[Setting::range];
    keyFilters.guard();
    if (! std::isfinite (lis)) lis = 0.0;
}

void Engine::publish() noexcept
{
    if (! juce::exactlyEqual (gMin, redGain))
    {
        redGain = gMin;
        redOf = (float) (0.0 - LN * std::log (gMin));
    }
    if (! juce::exactlyEqual (gMax, redMinGain))
    {
        redMinGain = gMax;
        redMinOf = (float) (0.0 - LN * std::log (gMax));
    }
    GateReport now;
    now.red = redOf;
    now.redMin = redMinOf;
    now.key = (float) keyPk;
    now.open = chL.on == 1 || chR.on == 1 ? 1.0f : 0.0f;
    now.flips = flips;
    now.ext = usingExt ? 1.0f : 0.0f;

    // When the message thread holds the lock, the values keep gathering into the next chunk.
    if (reportBox.tryPublish (now))
    {
        gMin = gMax = std::min (chL.g, chR.g);
        keyPk = 0.0;
    }
}

void Engine::allowQuietKey (bool allowed) noexcept { quietKeyAllowed = allowed; }

void Engine::reportExtra (juce::DynamicObject& out)
{
    GateReport r;
    if (reportBox.take (r)) writeReport (r, out);
}

}   // namespace gate
