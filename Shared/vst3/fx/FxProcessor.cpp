#include "FxProcessor.h"
#include "ChunkLoops.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace vt::fx
{

namespace
{
constexpr int dryMask = Processor::dryLineSize - 1;

// Raises an atomic peak without losing a concurrent take-and-zero by the reader.
void raise (std::atomic<float>& peak, float value) noexcept
{
    float seen = peak.load (std::memory_order_relaxed);
    while (value > seen && ! peak.compare_exchange_weak (seen, value, std::memory_order_relaxed)) {}
}

// Adds without wrapping: when no report takes the count for hours it sticks at the top.
void addSaturating (std::atomic<int>& counter, int amount) noexcept
{
    int seen = counter.load (std::memory_order_relaxed);
    while (! counter.compare_exchange_weak (seen, seen > INT_MAX - amount ? INT_MAX : seen + amount, std::memory_order_relaxed)) {}
}
}   // namespace

Processor::Processor (int numSettingsIn, int mixIndexIn, int outIndexIn, int bypassIndexIn)
    : numSettings (std::max (numSettingsIn, 0)),
      mixIndex (mixIndexIn < numSettings ? mixIndexIn : -1),
      outIndex (outIndexIn < numSettings ? outIndexIn : -1),
      bypassIndex (bypassIndexIn < numSettings ? bypassIndexIn : -1),
      committed ((size_t) numSettings, 0.0f),
      working ((size_t) numSettings, 0.0f)
{
    current = working.data();
}

double Processor::clean (float x) noexcept
{
    // std::isfinite also catches +-infinity: an infinite sample is unusable, not loud.
    if (! std::isfinite (x) || (x > -1e-20f && x < 1e-20f)) return 0.0;
    return std::min (std::max ((double) x, -64.0), 64.0);
}

void Processor::prepare (double newSampleRate, int maxBlockSize, int numOutputChannels)
{
    juce::ignoreUnused (maxBlockSize, numOutputChannels);
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0) sampleRate = newSampleRate;

    mixNow = gainNow = latencyFade = 1.0;
    bypassNow = 0.0;
    appliedLatency = 0;
    waitSamples = 0;
    chunkInPeak = chunkOutPeak = 0.0;
    primed = ran = false;
    dryLineL.assign (dryLineSize, 0.0f);
    dryLineR.assign (dryLineSize, 0.0f);
    dryWrite = 0;
    glideLength = 0;
    std::fill (working.begin(), working.end(), 0.0f);
    current = working.data();
    start();
    reset();
    reportedLatency.store (0);
    busyTicks = 0;
    audioSeconds = 0.0;
    loadClock.startWindow (LoadClock::now());
}

void Processor::clearAudio()
{
    clearDryLines();
    dryWrite = 0;
    // The next chunk starts as the first after prepare: glides at their settings, a pending
    // latency change made at once, no fade.
    primed = ran = false;
    latencyFade = 1.0;
    waitSamples = 0;
    chunkInPeak = chunkOutPeak = 0.0;
    reset();
}

int Processor::latencySamples() { return reportedLatency.load(); }

int Processor::measureLatency (const float* newSettings)
{
    if (newSettings != nullptr) std::copy (newSettings, newSettings + numSettings, working.begin());
    current = working.data();
    changed();
    const int latency = std::min (std::max (latencyFor(), 0), maxLatency);
    std::fill (working.begin(), working.end(), 0.0f);
    reportedLatency.store (latency);
    return latency;
}

void Processor::setSideChain (const float* left, const float* right)
{
    sideL = left;
    sideR = right != nullptr ? right : left;
}

void Processor::handleMessage (const juce::var& message)
{
    const auto type = message.isObject() ? message.getProperty ("type", {}).toString() : juce::String();
    if (type == "set") onSet (message.getProperty ("k", {}).toString(), message.getProperty ("v", {}));
    else onMessage (message);
}

void Processor::report (juce::DynamicObject& out)
{
    out.setProperty ("type", "meter");
    out.setProperty ("inPk", (double) inPeak.exchange (0.0f));
    out.setProperty ("outPk", (double) outPeak.exchange (0.0f));
    out.setProperty ("latency", reportedLatency.load());
    out.setProperty ("load", (double) load.load (std::memory_order_relaxed));
    out.setProperty ("overruns", 0);
    out.setProperty ("sr", sampleRate);
    out.setProperty ("live", chunks.exchange (0) > 0);
    out.setProperty ("span", samples.exchange (0));
    reportExtra (out);
}

void Processor::process (juce::AudioBuffer<float>& buffer, const float* newSettings, const HostInfo& info)
{
    const int n = buffer.getNumSamples();
    const int c = std::min (buffer.getNumChannels(), 2);
    blockMetered = false;
    if (n <= 0 || c <= 0 || dryLineL.empty()) return;

    const auto began = LoadClock::now();

    host = info;
    buffer.setNotClear();
    float* left = buffer.getWritePointer (0);
    float* right = c == 2 ? buffer.getWritePointer (1) : nullptr;

    if (newSettings != nullptr) std::copy (newSettings, newSettings + numSettings, working.begin());
    current = working.data();

    if (! primed)
    {
        mixNow = mixIndex >= 0 ? working[(size_t) mixIndex] / 100.0 : 1.0;
        gainNow = outIndex >= 0 ? std::pow (10.0, working[(size_t) outIndex] / 20.0) : 1.0;
        bypassNow = bypassIndex >= 0 && working[(size_t) bypassIndex] > 0.5f ? 1.0 : 0.0;
        primed = true;
        committed = working;   // same size: copies in place, no allocation
        changed();
    }
    else if (numSettings > 0 && std::memcmp (working.data(), committed.data(), sizeof (float) * (size_t) numSettings) != 0)
    {
        committed = working;
        changed();
    }

    int chunksNow = 0;
#if VT_FX_WIDE_PATH
    const bool wide = wideVectors();
#endif
    for (int offset = 0; offset < n; offset += chunkSize)
    {
        const int m = std::min (chunkSize, n - offset);
        float* const r = right != nullptr ? right + offset : nullptr;
#if VT_FX_WIDE_PATH
        if (wide) processChunkWide (left + offset, r, m, offset);
        else processChunkBase (left + offset, r, m, offset);
#else
        processChunk<false> (left + offset, r, m, offset);
#endif
        ++chunksNow;
        if (host.playing && host.hasPosition) host.ppq += m / sampleRate * host.bpm / 60.0;
    }

    // The meters and counters take the whole block at once: each shared update is a locked
    // instruction, which per 32-sample chunk cost more than some of the chunk's loops.
    raise (inPeak, (float) chunkInPeak);
    raise (outPeak, (float) chunkOutPeak);
    // The peak covers every sample written (a mono block's too), so 0 means nothing but zeros.
    blockMetered = right != nullptr || juce::exactlyEqual (chunkOutPeak, 0.0);
    blockMeter.peak = (float) chunkOutPeak;
    const bool sound = right != nullptr && chunkOutPeak > 0.0;
    const int whole = n - n % squares::lanes;
    blockMeter.squares[0] = sound ? squares::finish (squareLanes[0], left, whole, n) : 0.0;
    blockMeter.squares[1] = sound ? squares::finish (squareLanes[1], right, whole, n) : 0.0;
    // The lanes only take the squares of chunks of sound, so after a silent block they are
    // still zero.
    if (sound) std::fill (&squareLanes[0][0], &squareLanes[0][0] + 2 * squares::lanes, 0.0);
    chunkInPeak = chunkOutPeak = 0.0;
    addSaturating (chunks, chunksNow);
    addSaturating (samples, n);

    sideL = sideR = nullptr;

    const auto ended = LoadClock::now();
    busyTicks += LoadClock::between (began, ended);
    audioSeconds += n / sampleRate;
    if (audioSeconds >= 1.0)
    {
        const double busySeconds = (double) busyTicks * loadClock.closeWindow (ended);
        load.store ((float) (busySeconds / audioSeconds), std::memory_order_relaxed);
        busyTicks = 0;
        audioSeconds = 0.0;
    }
}

bool Processor::lastBlockMeter (BlockMeter& meter) const noexcept
{
    if (blockMetered) meter = blockMeter;
    return blockMetered;
}

void Processor::glide (double& now, double target, double k) const noexcept
{
    double next = now + (target - now) * k;
    if (std::abs (target - next) < 1e-5) next = target;
    now = next;
}

void Processor::clearDryLines() noexcept
{
    std::fill (dryLineL.begin(), dryLineL.end(), 0.0f);
    std::fill (dryLineR.begin(), dryLineR.end(), 0.0f);
}

// The four phases of a latency change: steady, fading down, waiting silent while the new
// delay refills, fading up. Returns the fade at the end of the chunk.
double Processor::stepLatency (int m)
{
    const int want = std::min (std::max (latencyFor(), 0), maxLatency);
    const double step = m / (0.01 * sampleRate);
    const double f0 = latencyFade;
    double f1;

    if (waitSamples > 0) waitSamples -= m;

    if (want == appliedLatency && waitSamples <= 0) { f1 = std::min (f0 + step, 1.0); }
    else
    {
        f1 = std::max (f0 - step, 0.0);
        if (want != appliedLatency && (juce::exactlyEqual (f0, 0.0) || ! ran))
        {
            appliedLatency = want;
            reportedLatency.store (want);
            waitSamples = ran ? want : 0;
            reset();
            clearDryLines();
            f1 = ran ? 0.0 : 1.0;
        }
    }

    latencyFade = f1;
    ran = true;
    return f1;
}

#if VT_FX_WIDE_PATH
// The chunk with everything it calls in line, once for each instruction set.
void Processor::processChunkWide (float* left, float* right, int m, int offset) { processChunk<true> (left, right, m, offset); }

void Processor::processChunkBase (float* left, float* right, int m, int offset) { processChunk<false> (left, right, m, offset); }
#endif

template <bool wide>
void Processor::processChunk (float* left, float* right, int m, int offset)
{
    // Cleaned in single precision (exact: the rule only clamps and zeroes floats), so the
    // peak and the dry line take the floats as they are.
    float cleanL[chunkSize], cleanR[chunkSize];
    hasSide = sideL != nullptr;
    if (hasSide)
    {
        loops::clean (sideL + offset, cleanL, m);
        loops::clean (sideR + offset, cleanR, m);
        loops::toDouble (cleanL, keyL, m);
        loops::toDouble (cleanR, keyR, m);
        keyHeld = true;
    }
    else if (keyHeld)
    {
        // Zeroed whole and only after a side-chain chunk: without one they stay zero.
        std::fill (keyL, keyL + chunkSize, 0.0);
        std::fill (keyR, keyR + chunkSize, 0.0);
        keyHeld = false;
    }

    loops::clean (left, cleanL, m);
    if (right != nullptr) loops::clean (right, cleanR, m);
    else std::copy (cleanL, cleanL + m, cleanR);
    double wetL[chunkSize], wetR[chunkSize];
    loops::toDouble (cleanL, wetL, m);
    loops::toDouble (cleanR, wetR, m);
    chunkInPeak = std::max (chunkInPeak, (double) std::max (loops::peak (cleanL, m), loops::peak (cleanR, m)));

    const double f0 = latencyFade;
    const double f1 = stepLatency (m);

    // All writes before all reads: a read never reaches a position written later in the
    // chunk (the largest latency leaves 4096 positions free), so this equals write-then-read
    // per sample, and the latency-0 read still sees the present sample.
    loops::ringWrite (dryLineL.data(), dryLineSize, dryWrite, cleanL, m);
    loops::ringWrite (dryLineR.data(), dryLineSize, dryWrite, cleanR, m);
    const int readAt = (dryWrite - appliedLatency) & dryMask;
    loops::ringRead (dryLineL.data(), dryLineSize, readAt, dryL, m);
    loops::ringRead (dryLineR.data(), dryLineSize, readAt, dryR, m);
    dryWrite = (dryWrite + m) & dryMask;

    run (wetL, wetR, m);

    const double k = glideCoefficient (m);
    const float* s = settings();
    const double m0 = mixNow, g0 = gainNow, b0 = bypassNow;
    glide (mixNow, mixIndex >= 0 ? s[mixIndex] / 100.0 : 1.0, k);
    glide (gainNow, outIndex >= 0 ? outputGain (s[outIndex]) : 1.0, k);
    glide (bypassNow, bypassIndex >= 0 && s[bypassIndex] > 0.5f ? 1.0 : 0.0, k);

    double outL[chunkSize], outR[chunkSize];
    mixOutput (wetL, wetR, outL, outR, m, m0, g0, b0, f0, f1);

    bool broken = false;
    if (loops::allInside (outL, outR, m, 1e9))
    {
        for (int i = 0; i < m; ++i) left[i] = (float) outL[i];
        if (right != nullptr)
            for (int i = 0; i < m; ++i) right[i] = (float) outR[i];
    }
    else
    {
        for (int i = 0; i < m; ++i)
        {
            if (! (std::abs (outL[i]) < 1e9) || ! (std::abs (outR[i]) < 1e9))
            {
                outL[i] = outR[i] = 0.0;
                broken = true;
            }
            left[i] = (float) outL[i];
            if (right != nullptr) right[i] = (float) outR[i];
        }
    }
    // The peak only ever leaves as a float, and rounding to float keeps order, so the
    // largest float written is the float of the largest value.
    const double leftTop = loops::peak (left, m);
    const double top = right != nullptr ? std::max (leftTop, (double) loops::peak (right, m)) : loops::peak (outR, m, leftTop);
    chunkOutPeak = std::max (chunkOutPeak, top);
    // The meter's squares of a stereo chunk, its whole eights (a block's last samples are
    // added at its end); zeros add nothing to a lane, so a silent chunk is left out.
    if (right != nullptr && top > 0.0)
    {
        const int whole = m - m % squares::lanes;
#if VT_FX_WIDE_PATH
        if constexpr (wide)
        {
            loops::addSquaresWide (squareLanes[0], left, whole);
            loops::addSquaresWide (squareLanes[1], right, whole);
        }
        else
#endif
        {
            loops::addSquares (squareLanes[0], left, whole);
            loops::addSquares (squareLanes[1], right, whole);
        }
    }

    if (broken)
    {
        reset();
        clearDryLines();
        if (! std::isfinite (mixNow)) mixNow = 1.0;
        if (! std::isfinite (gainNow)) gainNow = 1.0;
        if (! std::isfinite (bypassNow)) bypassNow = 0.0;
    }

    afterOutput (left, right != nullptr ? right : left, m);
}

// Blends dry and wet with the MIX, OUTPUT, BYPASS and latency-fade moves across the chunk,
// each interpolated from its old value (m0, g0, b0, f0) to its new one. When nothing moves,
// every interpolated value is x0 + (x1 - x0) at any point of the chunk (the difference is a
// zero, whose sign is all that survives the interpolation), so they are made once.
void Processor::mixOutput (const double* wetL, const double* wetR, double* outL, double* outR, int m, double m0, double g0, double b0,
                           double f0, double f1) const noexcept
{
    const double dm = mixNow - m0, dg = gainNow - g0, db = bypassNow - b0, df = f1 - f0;
    if (juce::exactlyEqual (dm, 0.0) && juce::exactlyEqual (dg, 0.0) && juce::exactlyEqual (db, 0.0) && juce::exactlyEqual (df, 0.0))
    {
        const double b = b0 + db;
        const double w = (m0 + dm) * (1.0 - b);
        double g = g0 + dg;
        g = g + (1.0 - g) * b;
        const double u = f0 + df;
        const double fade = u * u * (3.0 - 2.0 * u);
        for (int i = 0; i < m; ++i)
        {
            outL[i] = (dryL[i] + (wetL[i] - dryL[i]) * w) * g * fade;
            outR[i] = (dryR[i] + (wetR[i] - dryR[i]) * w) * g * fade;
        }
        return;
    }

    const double m1 = mixNow, g1 = gainNow, b1 = bypassNow;
    for (int i = 0; i < m; ++i)
    {
        const double t = (i + 1) / (double) m;
        const double b = b0 + (b1 - b0) * t;
        const double w = (m0 + (m1 - m0) * t) * (1.0 - b);
        double g = g0 + (g1 - g0) * t;
        g = g + (1.0 - g) * b;
        const double u = f0 + (f1 - f0) * t;
        const double fade = u * u * (3.0 - 2.0 * u);
        outL[i] = (dryL[i] + (wetL[i] - dryL[i]) * w) * g * fade;
        outR[i] = (dryR[i] + (wetR[i] - dryR[i]) * w) * g * fade;
    }
}

double Processor::glideCoefficient (int m) noexcept
{
    if (m != glideLength)
    {
        glideLength = m;
        glideK = 1.0 - std::exp (-m / (0.02 * sampleRate));
    }
    return glideK;
}

double Processor::outputGain (float db) noexcept
{
    if (! juce::exactlyEqual (db, gainSetting))   // NaN never matches: made anew
    {
        gainSetting = db;
        gainOfSetting = std::pow (10.0, db / 20.0);
    }
    return gainOfSetting;
}

}   // namespace vt::fx
