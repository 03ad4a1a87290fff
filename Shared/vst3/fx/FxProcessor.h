#pragma once

#include "../SquareLanes.h"
#include "../VtEngine.h"
#include "LoadClock.h"
#include "WideVectors.h"

#include <atomic>
#include <limits>
#include <vector>

namespace vt::fx
{

// The frame every effect is built on. It implements vt::Engine once: input cleaning,
// chunks of at most 128 samples, dry alignment, latency changes behind a fade, MIX/OUTPUT/
// BYPASS glides, the output check and the meters. An effect supplies `run` and a few hooks.
// Twin: the browser preview's script frame (Shared/web/vantrel-worklet.js), held to this one
// through the gate's golden cases (tests/golden, tests/face/gate-dsp.test.js).
class Processor : public vt::Engine
{
public:
    static constexpr int chunkSize = 128;
    static constexpr int dryLineSize = 131072;   // power of two: positions masked
    static constexpr int maxLatency = dryLineSize - 4096;

    Processor (int numSettings, int mixIndex, int outIndex, int bypassIndex);

    // Host's thread, audio stopped.
    void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) override;
    // Audio thread, between blocks: empties the dry lines, lets the glides start again from the
    // settings and has the effect clear its own state (reset); the latency in force stays.
    void clearAudio() final;
    // Audio thread.
    void process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& info) override;
    // Audio thread, after process: the meter of a stereo block, or of a silent mono one (a mono
    // block's peak also covers the right channel it makes and does not write).
    bool lastBlockMeter (BlockMeter& meter) const noexcept override;
    // Any thread.
    int latencySamples() override;
    // Host's thread, audio stopped.
    int measureLatency (const float* settings) override;
    // Message thread.
    void report (juce::DynamicObject& out) override;
    // Audio thread, before process.
    void setSideChain (const float* left, const float* right) override;
    // Message thread.
    void handleMessage (const juce::var& message) override;

    // The input rule for main and side-chain samples: unusable values (not a number,
    // infinite) become 0, values too small to matter become 0, the rest is held to +-64.
    static double clean (float x) noexcept;

protected:
    // Hooks, all on the thread of the operation that calls them.
    virtual void start() {}                                      // prepare: allocate for sampleRate
    virtual void reset() {}                                      // clear state (prepare, clearAudio, latency switch, fault)
    virtual int latencyFor() { return 0; }                       // delay in samples for settings()
    virtual void changed() {}                                    // settings() holds values not seen yet
    virtual void run (double* left, double* right, int n) = 0;   // one chunk, 1..128 samples, in place
    virtual void reportExtra (juce::DynamicObject& out) { juce::ignoreUnused (out); }   // message thread
    // Sees the chunk's output once its peak is taken: it leaves the samples as they are.
    virtual void afterOutput (float* left, float* right, int n) { juce::ignoreUnused (left, right, n); }
    virtual void onSet (const juce::String& key, const juce::var& value) { juce::ignoreUnused (key, value); }
    virtual void onMessage (const juce::var& message) { juce::ignoreUnused (message); }

    const float* settings() const noexcept { return current; }

    // Valid during run and the other hooks.
    double sampleRate = 48000.0;
    HostInfo host;
    // Cleaned input delayed by appliedLatency; the lines behind them empty whenever reset runs.
    double dryL[chunkSize] {}, dryR[chunkSize] {};
    double keyL[chunkSize] {}, keyR[chunkSize] {};   // cleaned side-chain, not delayed
    bool hasSide = false;
    int appliedLatency = 0;
    double bypassNow = 0.0;   // BYPASS glide state, 0..1

    // 1 - exp(-n / (0.02 x sampleRate)), the 20 ms one-pole step of an n-sample chunk; made
    // again only when n or the rate changes.
    double glideCoefficient (int n) noexcept;

private:
    template <bool wide>
    void processChunk (float* left, float* right, int m, int offset);   // the body of both paths
#if VT_FX_WIDE_PATH
    VT_FX_WIDE void processChunkWide (float* left, float* right, int m, int offset);
    VT_FX_BASE void processChunkBase (float* left, float* right, int m, int offset);
#endif
    double stepLatency (int m);
    void mixOutput (const double* wetL, const double* wetR, double* outL, double* outR, int m, double m0, double g0, double b0, double f0,
                    double f1) const noexcept;
    void glide (double& now, double target, double k) const noexcept;
    double outputGain (float db) noexcept;
    void clearDryLines() noexcept;

    const int numSettings, mixIndex, outIndex, bypassIndex;
    const float* current = nullptr;

    std::vector<float> committed, working;
    bool primed = false, ran = false;
    bool keyHeld = false;   // keyL/keyR hold side-chain samples
    double mixNow = 1.0, gainNow = 1.0, latencyFade = 1.0;
    double chunkInPeak = 0.0, chunkOutPeak = 0.0;   // peaks of the block so far
    double squareLanes[2][squares::lanes] {};       // the block's sums of squares so far
    BlockMeter blockMeter;                          // the last block's, where blockMetered
    bool blockMetered = false;
    LoadClock::Ticks busyTicks = 0;   // time inside process over the load window
    double audioSeconds = 0.0;
    LoadClock loadClock;
    int waitSamples = 0;
    int dryWrite = 0;
    int glideLength = 0;   // chunk length glideK was made for (0: none)
    double glideK = 0.0;
    float gainSetting = std::numeric_limits<float>::quiet_NaN();   // OUTPUT (dB) gainOfSetting is for
    double gainOfSetting = 1.0;
    std::vector<float> dryLineL, dryLineR;
    const float* sideL = nullptr;
    const float* sideR = nullptr;

    // Shared with the message thread.
    std::atomic<float> inPeak { 0.0f }, outPeak { 0.0f };
    std::atomic<float> load { 0.0f };
    std::atomic<int> reportedLatency { 0 };
    std::atomic<int> chunks { 0 }, samples { 0 };
};

}   // namespace vt::fx
