#include "ShellProcessor.h"
#include "SquareLanes.h"
#include "editor/ShellEditor.h"
#include "fx/ChunkLoops.h"
#include "fx/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if VT_FX_WIDE_PATH
 #include <immintrin.h>
#endif

namespace vt
{

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// A straight select (NaN fails the test), so the loops using it vectorise.
inline float finiteOrZero (float x) noexcept { return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f; }

void cleanRun (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i) out[i] = finiteOrZero (in[i]);
}

// One sample of the bypass blend: `fade` of the untouched signal, the rest the engine's
// output, an unusable output counting as silence.
inline float blend (float dry, float wet, float fade) noexcept { return dry * fade + (1.0f - fade) * finiteOrZero (wet); }

// The sum of squares is taken as vt::squares takes it, whichever instruction set makes it.
using squares::addLanes;

// The samples the lanes left over, and the peak found so far raised into `peak`.
double meterTail (const float* y, int from, int n, double total, float top, float& peak) noexcept
{
    for (int i = from; i < n; ++i)
    {
        const float a = std::abs (y[i]);
        top = top < a ? a : top;
        total += (double) y[i] * (double) y[i];
    }
    peak = peak < top ? top : peak;
    return total;
}

// Raises `peak` to the largest magnitude of n finite samples and returns the sum of their
// squares (each exact in double), in the frame's loops.
double meter (const float* y, int n, float& peak) noexcept
{
    const int whole = n - n % squares::lanes;
    double lanes[squares::lanes] {};
    fx::loops::addSquares (lanes, y, whole);
    return meterTail (y, whole, n, addLanes (lanes), fx::loops::peak (y, whole), peak);
}

#if VT_FX_WIDE_PATH
// The same meter with the squares in AVX.
__attribute__ ((target ("avx2"))) double meterWide (const float* y, int n, float& peak) noexcept
{
    const int whole = n - n % squares::lanes;
    double lanes[squares::lanes] {};
    fx::loops::addSquaresWide (lanes, y, whole);
    return meterTail (y, whole, n, addLanes (lanes), fx::loops::peak (y, whole), peak);
}

// The resting blend of one channel from `from` on, in 256-bit vectors, then its meter.
VT_FX_WIDE double restWide (const float* dry, float* y, int from, int n, float fade, float& peak) noexcept
{
    for (int k = from; k < n; ++k) y[k] = blend (dry[k], y[k], fade);
    return meterWide (y, n, peak);
}
#endif

// Denormals flushed to zero for the block, as juce::ScopedNoDenormals does it, except that
// the control register is left alone where the host's thread flushes them already: each
// write of it costs about as much as the shell's other per-block work together.
class FlushDenormals
{
#if defined(__SSE2__)
    static constexpr unsigned int flags = 0x8040;   // flush to zero, denormals are zero
    const unsigned int saved = _mm_getcsr();
    const bool change = (saved & flags) != flags;

public:
    FlushDenormals() noexcept
    {
        if (change) _mm_setcsr (saved | flags);
    }
    ~FlushDenormals()
    {
        if (change) _mm_setcsr (saved);
    }
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;
#else
    juce::ScopedNoDenormals flush;
#endif
};

double rest (const float* dry, float* y, int from, int n, float fade, float& peak) noexcept
{
#if VT_FX_WIDE_PATH
    if (vt::fx::wideVectors()) return restWide (dry, y, from, n, fade, peak);
#endif
    for (int k = from; k < n; ++k) y[k] = blend (dry[k], y[k], fade);
    return meter (y, n, peak);
}

#if VT_FX_WIDE_PATH
// The engine's output of numCh channels made usable in place and metered in one pass: the
// lanes and their order are the meter's, so the sums are the bytes meterWide gives.
// addLanes of the lanes lo (0 to 3) and hi (4 to 7) without a trip through memory: the
// same additions in the same order.
VT_FX_WIDE double addLanesWide (__m256d lo, __m256d hi) noexcept
{
    const __m128d evenOdd = _mm_add_pd (_mm_add_pd (_mm256_castpd256_pd128 (lo), _mm256_extractf128_pd (lo, 1)),
                                        _mm_add_pd (_mm256_castpd256_pd128 (hi), _mm256_extractf128_pd (hi, 1)));
    return _mm_cvtsd_f64 (_mm_add_sd (evenOdd, _mm_unpackhi_pd (evenOdd, evenOdd)));
}

template <size_t numCh>
VT_FX_WIDE void settleWide (float* const* y, int n, float& peak, double& sumSquares) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 largest = _mm256_set1_ps (std::numeric_limits<float>::max());
    __m256 tops = _mm256_setzero_ps();
    __m256d lo[numCh], hi[numCh];
    for (size_t c = 0; c < numCh; ++c) lo[c] = hi[c] = _mm256_setzero_pd();
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t c = 0; c < numCh; ++c)
        {
            const __m256 x = _mm256_loadu_ps (y[c] + i);
            const __m256 usable = _mm256_cmp_ps (_mm256_and_ps (x, magnitude), largest, _CMP_LE_OQ);   // NaN fails
            const __m256 a = _mm256_and_ps (x, usable);
            _mm256_storeu_ps (y[c] + i, a);
            tops = _mm256_max_ps (tops, _mm256_and_ps (a, magnitude));
            const __m256d a0 = _mm256_cvtps_pd (_mm256_castps256_ps128 (a));
            const __m256d a1 = _mm256_cvtps_pd (_mm256_extractf128_ps (a, 1));
            lo[c] = _mm256_add_pd (lo[c], _mm256_mul_pd (a0, a0));
            hi[c] = _mm256_add_pd (hi[c], _mm256_mul_pd (a1, a1));
        }
    __m128 top = _mm_max_ps (_mm256_castps256_ps128 (tops), _mm256_extractf128_ps (tops, 1));
    top = _mm_max_ps (top, _mm_movehl_ps (top, top));
    top = _mm_max_ss (top, _mm_shuffle_ps (top, top, 1));
    for (size_t c = 0; c < numCh; ++c)
    {
        if (i < n) cleanRun (y[c] + i, y[c] + i, n - i);
        sumSquares += meterTail (y[c], i, n, addLanesWide (lo[c], hi[c]), _mm_cvtss_f32 (top), peak);
    }
}
#endif

// What `rest` gives with the blend at 0 and nothing blended in: the engine's output, an
// unusable sample as silence, and its meter.
void settle (float* const* y, int numCh, int n, float& peak, double& sumSquares) noexcept
{
#if VT_FX_WIDE_PATH
    if (vt::fx::wideVectors()) return numCh == 2 ? settleWide<2> (y, n, peak, sumSquares) : settleWide<1> (y, n, peak, sumSquares);
#endif
    for (int c = 0; c < numCh; ++c)
    {
        cleanRun (y[c], y[c], n);
        sumSquares += meter (y[c], n, peak);
    }
}
}   // namespace

juce::AudioProcessor::BusesProperties ShellProcessor::busesFor (const ShellConfig& config)
{
    juce::AudioProcessor::BusesProperties buses;
    const auto stereo = juce::AudioChannelSet::stereo();
    if (config.midiEffect) return buses;
    if (config.instrument) return buses.withOutput ("Output", stereo, true);

    buses = buses.withInput ("Input", stereo, true).withOutput ("Output", stereo, true);
    if (config.sideChain) buses = buses.withInput ("Sidechain", stereo, false);
    return buses;
}

ShellProcessor::ShellProcessor() : ShellProcessor (makeShellConfig) {}

ShellProcessor::ShellProcessor (const std::function<ShellConfig()>& makeConfig)
    : juce::AudioProcessor (busesFor (makeConfig())),
      config (makeConfig()),
      apvts (*this, nullptr, "VTPLUGIN", makeParameterLayout (config.params))
{
    for (auto& spec : config.params) rawValues.push_back (apvts.getRawParameterValue (spec.id));
    values.assign (config.params.size(), 0.0f);

    bypassParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (config.bypassId));
    bypassIndex = indexOf (config.bypassId);

    engine = config.makeEngine();   // an empty factory throws std::bad_function_call
    startTimer (50);
}

// Timer first; the members then go in reverse order: buffers, face text, engine, parameters.
ShellProcessor::~ShellProcessor() { stopTimer(); }

const juce::String ShellProcessor::getName() const { return JucePlugin_Name; }

//==============================================================================
int ShellProcessor::indexOf (const juce::String& id) const
{
    for (size_t i = 0; i < config.params.size(); ++i)
        if (config.params[i].id == id) return (int) i;
    return -1;
}

// Relaxed: each value stands on its own. The list's bounds are read once, not after every
// value's load.
void ShellProcessor::readValues (float* out) const
{
    const auto* raw = rawValues.data();
    const size_t count = rawValues.size();
    for (size_t i = 0; i < count; ++i) out[i] = raw[i]->load (std::memory_order_relaxed);
}

void ShellProcessor::refreshValues() { readValues (values.data()); }

bool ShellProcessor::bypassOn() const { return bypassIndex >= 0 && rawValues[(size_t) bypassIndex]->load() > 0.5f; }

void ShellProcessor::setUiText (const juce::String& text)
{
    const juce::ScopedLock lock (uiLock);
    uiText = text.substring (0, maxUiTextLength);
}

juce::String ShellProcessor::getUiText() const
{
    const juce::ScopedLock lock (uiLock);
    return uiText;
}

void ShellProcessor::notifyStateChanged() { updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true)); }

//==============================================================================
void ShellProcessor::prepareToPlay (double sampleRate, int maxBlock)
{
    refreshValues();
    engine->prepare (sampleRate, maxBlock, config.midiEffect ? 0 : getTotalNumOutputChannels());
    setLatencySamples (engine->measureLatency (values.data()));

    sliceLength = juce::jmax (1, maxBlock);
    dryBuffer.setSize (2, sliceLength);
    sideBuffer.setSize (2, sliceLength);

    bypassFade = bypassOn() ? 1.0f : 0.0f;
    // A rate no host should send (0, negative, NaN) makes the blend a step, never a NaN.
    const bool usableRate = std::isfinite (sampleRate) && sampleRate > 0.0;
    fadeStep = usableRate ? 1.0f / (float) (sampleRate * 0.02) : 1.0f;
    blockRate = usableRate ? sampleRate : 0.0;

    delayLength = juce::jmax (0, engine->latencySamples());
    dryDelay.setSize (2, delayLength + 1);
    dryDelay.clear();
    delayWrite = 0;
    resetRequested = false;   // everything is fresh already
    prepared = true;
}

void ShellProcessor::releaseResources() {}

// The lines belong to the audio thread, so the request is taken there, before the next block.
void ShellProcessor::reset() { resetRequested = true; }

void ShellProcessor::clearAudioState()
{
    dryDelay.clear();
    delayWrite = 0;
    bypassFade = bypassOn() ? 1.0f : 0.0f;
    engine->clearAudio();
}

HostInfo ShellProcessor::readHostInfo()
{
    HostInfo info;
    if (auto* head = getPlayHead())
    {
        if (auto position = head->getPosition())
        {
            if (auto tempo = position->getBpm(); tempo && *tempo > 1.0 && std::isfinite (*tempo))
            {
                info.bpm = *tempo;
                info.hasBpm = true;
            }
            info.playing = position->getIsPlaying();
            if (auto beats = position->getPpqPosition(); beats && std::isfinite (*beats))
            {
                info.ppq = *beats;
                info.hasPosition = true;
            }
            if (auto metre = position->getTimeSignature())
            {
                const int d = metre->denominator;
                const bool denominatorOk = d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
                if (metre->numerator >= 1 && metre->numerator <= 64 && denominatorOk)
                {
                    info.timeSigNumerator = metre->numerator;
                    info.timeSigDenominator = d;
                }
            }
        }
    }
    // Plain stores: each value is read on its own, and an exchange costs a full barrier per block.
    bpm.store ((float) info.bpm, std::memory_order_relaxed);
    playing.store (info.playing, std::memory_order_relaxed);
    ppq.store (info.ppq, std::memory_order_relaxed);
    hasPosition.store (info.hasPosition, std::memory_order_relaxed);
    return info;
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const FlushDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // A plain load first: the exchange is a locked instruction, and a reset is rare.
    if (resetRequested.load (std::memory_order_relaxed) && resetRequested.exchange (false)) clearAudioState();

    if (config.midiEffect)
    {
        buffer.clear();
        refreshValues();
        engine->processMidi (midi, n, values.data(), readHostInfo());
        for (const auto event : midi)
        {
            const auto* data = event.data;
            if (event.numBytes >= 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0)
            {
                peak.exchange (1.0f);
                break;
            }
        }
        return;
    }
    if (config.wantsMidi || config.instrument)
    {
        if (config.instrument) buffer.clear();
        refreshValues();
        engine->processMidi (midi, n, values.data(), readHostInfo());
    }

    const int numCh = juce::jmin (buffer.getNumChannels(), 2, getMainBusNumOutputChannels());
    const int mainIn = getMainBusNumInputChannels();
    if (n == 0 || numCh <= 0) return;
    if (sliceLength == 0)
    {
        buffer.clear();   // never prepared: nothing to process with
        return;
    }

    if (mainIn == 1 && numCh == 2 && ! buffer.hasBeenCleared()) buffer.copyFrom (1, 0, buffer, 0, 0, n);

    for (int c = juce::jmax (numCh, getTotalNumInputChannels()); c < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, n);

    refreshValues();
    auto info = readHostInfo();

    // A block longer than announced runs as the announced blocks it holds, each with the
    // position where it starts.
    float blockPeak = 0.0f;
    double sumSquares = 0.0;
    for (int offset = 0; offset < n; offset += sliceLength)
    {
        const int m = juce::jmin (sliceLength, n - offset);
        processSlice (buffer, offset, m, numCh, info, blockPeak, sumSquares);
        if (info.playing && info.hasPosition && blockRate > 0.0) info.ppq += m / blockRate * info.bpm / 60.0;
    }

    // Raise, never lower: the state stream takes the value with an exchange against 0.
    float current = peak.load();
    while (blockPeak > current && ! peak.compare_exchange_weak (current, blockPeak)) {}
    rms.store ((float) std::sqrt (sumSquares / (double) (numCh * n)), std::memory_order_relaxed);
}

// In line: a block is one slice but where a host breaks its word, and the call cost more
// than some of the slice's own steps.
forcedinline void ShellProcessor::processSlice (juce::AudioBuffer<float>& buffer, int offset, int n, int numCh, const HostInfo& info,
                                                float& blockPeak, double& sumSquares)
{
    const float* sideLeft = nullptr;
    const float* sideRight = nullptr;
    if (config.sideChain && getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0)
    {
        auto side = getBusBuffer (buffer, true, 1);
        const int c = side.getNumChannels();
        sideBuffer.copyFrom (0, 0, side, 0, offset, n);
        sideBuffer.copyFrom (1, 0, side, juce::jmin (1, c - 1), offset, n);
        sideLeft = sideBuffer.getReadPointer (0);
        sideRight = sideBuffer.getReadPointer (1);
    }

    // Where the engine applies bypass, the blend only ever falls, from the 1 that prepareToPlay
    // or a reset gives it (both empty the dry line); once it rests at 0 nothing reads the line
    // until then, so it is left as it is.
    const bool dryHeard = ! (config.engineBypass && juce::exactlyEqual (bypassFade, 0.0f));
    if (dryHeard)
    {
        for (int c = 0; c < numCh; ++c)
            delayDry (buffer.getReadPointer (c, offset), dryBuffer.getWritePointer (c), dryDelay.getWritePointer (c), n);
        if (delayLength > 0) delayWrite = (int) (((int64_t) delayWrite + n) % delayLength);
    }

    engine->setSideChain (sideLeft, sideRight);
    if (offset == 0 && n == buffer.getNumSamples() && numCh == buffer.getNumChannels())
    {
        engine->process (buffer, values.data(), info);   // the host's block is the view itself
    }
    else
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numCh, offset, n);
        engine->process (view, values.data(), info);
    }

    float* out[2] = { buffer.getWritePointer (0, offset), numCh > 1 ? buffer.getWritePointer (1, offset) : nullptr };
    if (! dryHeard)
    {
        // An engine that vouches for its output and meters it spares the pass over it.
        BlockMeter meter;
        if (engine->lastBlockMeter (meter))
        {
            blockPeak = blockPeak < meter.peak ? meter.peak : blockPeak;
            for (int c = 0; c < numCh; ++c) sumSquares += meter.squares[c];
        }
        else { settle (out, numCh, n, blockPeak, sumSquares); }
        return;
    }

    const float target = (bypassOn() && ! config.engineBypass) ? 1.0f : 0.0f;
    const float* dry[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

    // While the blend moves, sample by sample; once it rests, one share for the rest.
    int j = 0;
    for (; j < n && ! juce::exactlyEqual (bypassFade, target); ++j)
    {
        bypassFade = juce::jlimit (0.0f, 1.0f, bypassFade + (target > bypassFade ? fadeStep : -fadeStep));
        for (int c = 0; c < numCh; ++c) out[c][j] = blend (dry[c][j], out[c][j], bypassFade);
    }
    for (int c = 0; c < numCh; ++c) sumSquares += rest (dry[c], out[c], j, n, bypassFade, blockPeak);
}

// The cleaned input through the dry line of delayLength samples, in runs: what the line holds
// comes out first, then the slice's own start; the slice's last samples stay in the line.
void ShellProcessor::delayDry (const float* in, float* dry, float* line, int n) const noexcept
{
    const int L = delayLength;
    if (L == 0)
    {
        cleanRun (in, dry, n);
        return;
    }
    const int held = juce::jmin (n, L);
    const int firstOut = juce::jmin (held, L - delayWrite);
    std::copy (line + delayWrite, line + delayWrite + firstOut, dry);
    std::copy (line, line + (held - firstOut), dry + firstOut);
    cleanRun (in, dry + held, n - held);

    const int at = (int) (((int64_t) delayWrite + (n - held)) % L);
    const int firstIn = juce::jmin (held, L - at);
    cleanRun (in + n - held, line + at, firstIn);
    cleanRun (in + n - held + firstIn, line, held - firstIn);
}

void ShellProcessor::timerCallback()
{
    if (! prepared) return;
    std::vector<float> current (config.params.size());
    readValues (current.data());
    engine->idle (current.data());
    if (engine->latencySamples() != getLatencySamples()) setLatencySamples (engine->latencySamples());
}

//==============================================================================
double ShellProcessor::getTailLengthSeconds() const
{
    std::vector<float> current (config.params.size());
    readValues (current.data());
    const double own = engine->tailSeconds (current.data());
    // The latency's worth of audio still in the lines after the input stops.
    const double rate = getSampleRate();
    const int held = juce::jmax (engine->latencySamples(), getLatencySamples());
    const double heldSeconds = std::isfinite (rate) && rate > 0.0 ? held / rate : 0.0;
    return std::isnan (own) ? heldSeconds : juce::jmax (own, heldSeconds);
}

bool ShellProcessor::acceptsMidi() const { return config.midiEffect || config.instrument || config.wantsMidi; }
bool ShellProcessor::producesMidi() const { return config.midiEffect; }
bool ShellProcessor::isMidiEffect() const { return config.midiEffect; }
juce::AudioProcessorParameter* ShellProcessor::getBypassParameter() const { return bypassParam; }

juce::AudioProcessorEditor* ShellProcessor::createEditor() { return new ShellEditor (*this); }
bool ShellProcessor::hasEditor() const { return true; }

// One program, named: hosts and validators reject a program list holding an unnamed entry.
int ShellProcessor::getNumPrograms() { return 1; }
int ShellProcessor::getCurrentProgram() { return 0; }
void ShellProcessor::setCurrentProgram (int) {}
const juce::String ShellProcessor::getProgramName (int) { return "Default"; }
void ShellProcessor::changeProgramName (int, const juce::String&) {}

bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (config.midiEffect) return in.size() == 0 && out.size() == 0;
    if (config.instrument) return isMonoOrStereo (out) && in.size() == 0;

    if (! isMonoOrStereo (out)) return false;
    if (! (in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo()))) return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);
        return side.isDisabled() || isMonoOrStereo (side);
    }
    return true;
}

}   // namespace vt
