#include "GateEngine.h"
#include "GateMath.h"
#include "GateSpecs.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace gate
{

namespace
{
constexpr int lineMask = Engine::lineSize - 1;
constexpr double maxLookMs = 10.0;

void countFlip (int& flips) noexcept
{
    if (flips < INT_MAX)
        ++flips;
}
} // namespace

Engine::Engine() : vt::fx::Processor (Setting::numSettings, Setting::mix, Setting::out, Setting::bypass)
{
}

void Engine::start()
{
    for (auto* ch : { &chL, &chR })
    {
        ch->dl.assign (lineSize, 0.0f);
        ch->env.clear();
        ch->g = 1.0;
        ch->on = ch->hold = 0;
        ch->red = 0.0;
        ch->s1 = ch->gs = 1.0;
        ch->rounding = false;
    }
    wp = wake = 0;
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
}

void Engine::reset()
{
    for (auto* ch : { &chL, &chR })
    {
        std::fill (ch->dl.begin(), ch->dl.end(), 0.0f);
        ch->env.clear();
        ch->clearFilters();
        ch->on = ch->hold = 0;
        ch->red = 0.0;
    }
    wp = wake = 0;
    fresh = true;
}

int Engine::latencyFor()
{
    // Held to the setting's range, so the delay always fits the look-ahead line.
    const double set = settings()[Setting::look];
    const double ms = std::isfinite (set) ? std::min (std::max (set, 0.0), maxLookMs) : 0.0;
    return std::min (std::max (roundEven (ms / 1000.0 * sampleRate), 0), lineSize - 1);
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
    seen = { s[Setting::threshold], s[Setting::hyst], s[Setting::ratio], s[Setting::knee], s[Setting::keyhp], s[Setting::keylp], s[Setting::link], s[Setting::mode], s[Setting::ext] };
}

template <int M>
double Engine::step (GateChannel& ch, double d) noexcept
{
    double tg;
    if constexpr (M == expanderMode)
    {
        const double red = expand (LN * std::log (d + 1e-10), thr, ratio, knee, rngNow);
        if (red <= ch.red)
        {
            ch.red = red;            // less reduction is taken at once
            ch.hold = holdN;
        }
        else if (ch.hold > 0)
        {
            --ch.hold;               // more reduction waits for HOLD
        }
        else
        {
            ch.red = red;
        }
        tg = std::exp (-NL * ch.red);
        const int open = ch.red < openBelow ? 1 : 0;
        if (open != ch.on)
        {
            ch.on = open;
            countFlip (flips);
        }
    }
    else
    {
        if (d >= thOpen)
        {
            if (ch.on == 0)
            {
                ch.on = 1;
                countFlip (flips);
            }
            ch.hold = holdN;
        }
        else if (ch.on == 1)
        {
            if (d >= thClose)
                ch.hold = holdN;     // inside the hysteresis band
            else if (ch.hold > 0)
                --ch.hold;
            else
            {
                ch.on = 0;
                countFlip (flips);
            }
        }
        tg = (ch.on == 1) == (M == duckMode) ? floorNow : 1.0;
    }

    double g = ch.g;
    if constexpr (M == duckMode)
    {
        if (g > tg)
            g = std::max (tg, g - stepA);
        else if (g < tg)
            g = std::min (tg, g * kUp);
    }
    else
    {
        if (g < tg)
            g = std::min (tg, g + stepA);
        else if (g > tg)
            g = std::max (tg, g * kDown);
    }
    g = std::min (std::max (g, floorNow), 1.0);
    if (std::isnan (g))
        g = 1.0;
    ch.g = g;
    return g;
}

double Engine::smooth (GateChannel& ch, double g, bool settling, double kS) noexcept
{
    if (! settling && ! ch.rounding)
    {
        ch.s1 = ch.gs = g;
        return g;
    }
    ch.s1 += kS * (g - ch.s1);
    ch.gs += kS * (ch.s1 - ch.gs);
    ch.rounding = std::abs (ch.s1 - g) > 1e-7 || std::abs (ch.gs - g) > 1e-7;
    return ch.gs;
}

template <int M, bool Filters>
void Engine::runSamples (double* L, double* R, int n, const double* keyInL, const double* keyInR,
                         double linkAmount, bool gliding, double r0, double dr, bool settling,
                         double kS, int window, int D) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double kl = keyInL[i], kr = keyInR[i];
        if constexpr (Filters)
            keyFilters.apply (i, kl, kr, chL, chR);
        // What KEY LISTEN plays keeps to the input's own +-64: a filter's overshoot on a
        // full-scale key must not leave louder than any input can.
        kbL[i] = std::min (std::max (kl, -64.0), 64.0);
        kbR[i] = std::min (std::max (kr, -64.0), 64.0);

        const double eL = chL.env.push (std::abs (kl), window);
        const double eR = chR.env.push (std::abs (kr), window);
        const double m = std::max (eL, eR);
        keyPk = std::max (keyPk, m);

        if (gliding)
        {
            rngNow = r0 + dr * (i + 1);
            floorNow = std::exp (-NL * rngNow);
        }

        const double gL = smooth (chL, step<M> (chL, eL + linkAmount * (m - eL)), settling, kS);
        const double gR = smooth (chR, step<M> (chR, eR + linkAmount * (m - eR)), settling, kS);
        gMin = std::min (gMin, std::min (gL, gR));
        gMax = std::max (gMax, std::max (gL, gR));

        const int w = (wp + i) & lineMask;
        chL.dl[(size_t) w] = (float) L[i];
        chR.dl[(size_t) w] = (float) R[i];
        const int r = (wp + i - D) & lineMask;
        L[i] = chL.dl[(size_t) r] * gL;
        R[i] = chR.dl[(size_t) r] * gR;
    }
}

void Engine::run (double* L, double* R, int n)
{
    const int D = appliedLatency;
    const float* s = settings();
    const int modeNow = std::min (std::max (roundEven (s[Setting::mode]), 0), 2);
    const double a20 = 1.0 - std::exp (-n / (0.02 * sampleRate));
    const int settleN = roundEven (SETTLE_S * sampleRate);

    if (fresh)
        cleanStart (modeNow, s);

    // Decision settings: a move starts a quarter second of settling (NaN always differs).
    const float present[9] = { s[Setting::threshold], s[Setting::hyst], s[Setting::ratio], s[Setting::knee], s[Setting::keyhp], s[Setting::keylp], s[Setting::link], s[Setting::mode], s[Setting::ext] };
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
    if (std::abs (rangeSet - r1) < 0.002)
        r1 = rangeSet;
    rng = r1;
    const bool gliding = ! juce::exactlyEqual (r1, r0);
    const double dr = (r1 - r0) / n;
    rngNow = r1;
    floorNow = std::exp (-NL * r1);

    if (keyFilters.beginChunk (n, s[Setting::keyhp], s[Setting::keylp], a20, sampleRate, chL, chR))
        settle = settleN;

    const bool settling = settle > 0;
    const double kS = 1.0 - std::exp (-1.0 / (SMOOTH_S * sampleRate));

    // Decision constants, once per chunk. HOLD counts from the moment the level falls, so
    // the detector's own window is part of it; the look-ahead is added so the delayed sound
    // is not cut short.
    const int window = std::min (std::max (roundEven (WINDOW_MS / 1000.0 * sampleRate), 1), SlideMax::capacity - 2);
    mExp = modeNow == expanderMode;
    mDuck = modeNow == duckMode;
    thr = s[Setting::threshold];
    ratio = s[Setting::ratio];
    knee = s[Setting::knee];
    thOpen = std::exp (NL * thr);
    thClose = std::exp (NL * (double) (s[Setting::threshold] - s[Setting::hyst]));
    openBelow = std::min (r1 / 2.0, 1.0);
    const double h = (double) s[Setting::hold] < 1.05 ? 0.0 : (double) s[Setting::hold];
    holdN = std::max (roundEven (h / 1000.0 * sampleRate) - window, 0) + D;
    stepA = (1.0 - floorNow) / std::max ((double) s[Setting::attack] / 1000.0 * sampleRate, 1.0);
    kDown = std::exp (-NL * r1 / std::max ((double) s[Setting::release] / 1000.0 * sampleRate, 1.0));
    kUp = 1.0 / kDown;

    usingExt = s[Setting::ext] > 0.5f && hasSide;
    const double* keyInL = usingExt ? keyL : L;
    const double* keyInR = usingExt ? keyR : R;
    const double linkAmount = s[Setting::link] / 100.0;

    const bool filters = keyFilters.anyOn();
    auto runMode = [&] (auto modeTag)
    {
        constexpr int M = decltype (modeTag)::value;
        if (filters)
            runSamples<M, true> (L, R, n, keyInL, keyInR, linkAmount, gliding, r0, dr, settling, kS, window, D);
        else
            runSamples<M, false> (L, R, n, keyInL, keyInR, linkAmount, gliding, r0, dr, settling, kS, window, D);
    };
    if (mDuck)
        runMode (std::integral_constant<int, duckMode>());
    else if (mExp)
        runMode (std::integral_constant<int, expanderMode>());
    else
        runMode (std::integral_constant<int, gateMode>());

    wp = (wp + n) & lineMask;
    settle = std::max (settle - n, 0);
    rngNow = r1;
    floorNow = std::exp (-NL * r1);

    keyListen (L, R, n, s[Setting::listen] > 0.5f, a20);
    wakeFade (L, R, n, D);
    guard (s);
    publish();
}

// What the detector hears replaces both the sound and the untouched signal; BYPASS still
// brings the true input back.
void Engine::keyListen (double* L, double* R, int n, bool listenOn, double a20) noexcept
{
    const double l0 = lis;
    double l1 = l0 + ((listenOn ? 1.0 : 0.0) - l0) * a20;
    if (l1 < 1e-4)
        l1 = 0.0;
    else if (l1 > 0.9999)
        l1 = 1.0;
    lis = l1;

    if (! (l0 > 0.0 || l1 > 0.0))
        return;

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
    if (wake >= end)
        return;

    for (int i = 0; i < n; ++i)
    {
        const double k = (double) (wake + i - D + 1) / (double) fadeN;
        if (k >= 1.0)
            break;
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
        vt::fx::flush (ch->h1);
        vt::fx::flush (ch->h2);
        vt::fx::flush (ch->l1);
        vt::fx::flush (ch->l2);
        if (! (ch->g > 0.0 && ch->g <= 1.0))
            ch->g = 1.0;
        if (! (ch->red >= 0.0))
            ch->red = 0.0;
        if (ch->hold < 0)
            ch->hold = 0;
        if (! std::isfinite (ch->s1) || ! std::isfinite (ch->gs))
        {
            ch->s1 = ch->gs = ch->g;
            ch->rounding = false;
        }
    }
    if (! std::isfinite (gMin) || ! std::isfinite (gMax))
        gMin = gMax = 1.0;
    if (! std::isfinite (keyPk))
        keyPk = 0.0;
    if (! std::isfinite (rng))
        rng = s[Setting::range];
    keyFilters.guard();
    if (! std::isfinite (lis))
        lis = 0.0;
}

void Engine::publish() noexcept
{
    GateReport now;
    now.red = (float) (0.0 - LN * std::log (gMin));
    now.redMin = (float) (0.0 - LN * std::log (gMax));
    now.key = (float) keyPk;
    now.open = chL.on == 1 || chR.on == 1 ? 1.0f : 0.0f;
    now.flips = (float) flips;
    now.ext = usingExt ? 1.0f : 0.0f;

    // When the message thread holds the lock, the values keep gathering into the next chunk.
    if (reportBox.tryPublish (now))
    {
        gMin = gMax = std::min (chL.g, chR.g);
        keyPk = 0.0;
    }
}

void Engine::reportExtra (juce::DynamicObject& out)
{
    GateReport r;
    if (! reportBox.take (r))
        return;
    out.setProperty ("red", (double) r.red);
    out.setProperty ("redMin", (double) r.redMin);
    out.setProperty ("key", (double) r.key);
    out.setProperty ("open", (int) r.open);
    out.setProperty ("flips", (int) r.flips);
    out.setProperty ("ext", (int) r.ext);
}

} // namespace gate
