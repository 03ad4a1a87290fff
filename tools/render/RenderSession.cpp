#include "RenderSession.h"
#include "EngineHosts.h"

namespace vt::render
{
namespace
{
// Reports cost a little; a few hundred a second are plenty for a picture.
constexpr double traceSeconds = 0.0025;
} // namespace

RenderResult renderBuffer (const juce::AudioBuffer<float>& input, double sampleRate, const RenderJob& job,
                           const std::function<void (double)>& progress)
{
    const int numChannels = input.getNumChannels();
    const juce::int64 length = input.getNumSamples();
    const int blockSize = std::max (job.blockSize, 1);

    auto host = makeEngineHost (job.mode, job.settings);
    RenderResult result;
    result.latency = std::max (host->prepare (sampleRate, blockSize, numChannels), 0);
    result.output.setSize (numChannels, (int) length);
    result.output.clear();

    const juce::int64 drop = job.alignLatency ? result.latency : 0;
    const juce::int64 total = length + drop;
    const juce::int64 traceEvery = std::max<juce::int64> (1, (juce::int64) (traceSeconds * sampleRate));
    juce::int64 tracedUpTo = 0;

    juce::AudioBuffer<float> work (numChannels, blockSize);

    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - pos);
        const int fromInput = (int) juce::jlimit<juce::int64> (0, n, length - pos);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = work.getWritePointer (c);
            if (fromInput > 0)
                std::copy_n (input.getReadPointer (c, (int) pos), fromInput, dest);
            std::fill (dest + fromInput, dest + n, 0.0f);
        }

        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), numChannels, n);
        host->process (block);

        // Output sample pos + j belongs to input sample pos + j - drop.
        const juce::int64 first = std::max<juce::int64> (pos, drop);
        const juce::int64 last = std::min<juce::int64> (pos + n, length + drop);
        for (int c = 0; c < numChannels && last > first; ++c)
            std::copy_n (work.getReadPointer (c, (int) (first - pos)), (size_t) (last - first),
                         result.output.getWritePointer (c, (int) (first - drop)));

        if (job.traceGain && pos + n - tracedUpTo >= traceEvery)
        {
            juce::DynamicObject::Ptr report (new juce::DynamicObject());
            host->report (*report);
            if (report->hasProperty ("red"))
                result.gain.push_back ({ tracedUpTo - drop, pos + n - drop,
                                         (float) (double) report->getProperty ("red"),
                                         (float) (double) report->getProperty ("redMin") });
            tracedUpTo = pos + n;
        }

        if (progress)
            progress ((double) (pos + n) / (double) std::max<juce::int64> (total, 1));
    }
    return result;
}

} // namespace vt::render
