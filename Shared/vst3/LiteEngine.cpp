#include "LiteEngine.h"

#include <algorithm>
#include <cstring>

namespace vt
{

namespace
{
// The routes read the Lite values below this index.
size_t liteCountOf (const LiteMapping& mapping)
{
    int count = 0;
    for (const auto& route : mapping.routes) count = std::max (count, route.liteIndex + 1);
    return (size_t) count;
}
}   // namespace

LiteMapping& LiteMapping::addRoute (int liteIndex, int fullIndex)
{
    routes.push_back ({ liteIndex, [fullIndex] (float value, float* full) { full[fullIndex] = value; } });
    return *this;
}

void LiteMapping::mapInto (const float* lite, float* full) const
{
    std::copy (base.begin(), base.end(), full);
    for (auto& route : routes) route.write (lite[route.liteIndex], full);
}

LiteEngine::LiteEngine (LiteMapping m, std::unique_ptr<Engine> e)
    : mapping (std::move (m)),
      inner (std::move (e)),
      processScratch (mapping.base.size(), 0.0f),
      mappedLite (liteCountOf (mapping), 0.0f),
      idleScratch (mapping.base.size(), 0.0f)
{}

// Members go in reverse order: the scratch arrays, then the inner engine, then the mapping.
LiteEngine::~LiteEngine() = default;

std::vector<float> LiteEngine::mapFresh (const float* settings) const
{
    std::vector<float> full (mapping.base.size(), 0.0f);
    mapping.mapInto (settings, full.data());
    return full;
}

void LiteEngine::prepare (double sampleRate, int maxBlockSize, int numOutputChannels)
{
    inner->prepare (sampleRate, maxBlockSize, numOutputChannels);
}

// The full array follows from the Lite values the routes read, so it is made again only when
// one of them changed since the last block (bit for bit: a -0 is not taken for a 0).
void LiteEngine::process (juce::AudioBuffer<float>& buffer, const float* settings, const HostInfo& info)
{
    const size_t count = mappedLite.size();
    if (! processMapped || (count > 0 && std::memcmp (settings, mappedLite.data(), count * sizeof (float)) != 0))
    {
        mapping.mapInto (settings, processScratch.data());
        std::copy (settings, settings + count, mappedLite.begin());
        processMapped = true;
    }
    inner->process (buffer, processScratch.data(), info);
}

bool LiteEngine::lastBlockMeter (BlockMeter& meter) const noexcept { return inner->lastBlockMeter (meter); }
void LiteEngine::clearAudio() { inner->clearAudio(); }
double LiteEngine::tailSeconds (const float* settings) { return inner->tailSeconds (mapFresh (settings).data()); }
int LiteEngine::latencySamples() { return inner->latencySamples(); }
int LiteEngine::measureLatency (const float* settings) { return inner->measureLatency (mapFresh (settings).data()); }

void LiteEngine::idle (const float* settings)
{
    mapping.mapInto (settings, idleScratch.data());
    inner->idle (idleScratch.data());
}

void LiteEngine::report (juce::DynamicObject& out) { inner->report (out); }
void LiteEngine::setSideChain (const float* left, const float* right) { inner->setSideChain (left, right); }
void LiteEngine::handleMessage (const juce::var& message) { inner->handleMessage (message); }
juce::String LiteEngine::saveData() { return inner->saveData(); }
void LiteEngine::loadData (const juce::String& data) { inner->loadData (data); }

}   // namespace vt
