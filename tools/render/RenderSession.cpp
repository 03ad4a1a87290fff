/*
 * Streams a source through a freshly made engine in blocks and hands output, plot data and
 * progress to the sinks. Each source keeps its own read position and moves it forward with every
 * read, so sources can only be read front to back. One running position, counted in samples fed to
 * the engine, ties the automation, the reads, the trimming of dropped latency and the plot
 * together.
 */
#include "RenderSession.h"
#include "EngineHosts.h"
#include "Interruption.h"
#include "RenderErrors.h"

namespace vt::render
{
namespace
{
// Reports cost a little; a few hundred a second are plenty for a picture.
constexpr double traceSeconds = 0.0025;
}   // namespace

void BufferSource::read (juce::AudioBuffer<float>& into, int n)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c) std::copy_n (buffer.getReadPointer (c, position), n, into.getWritePointer (c));
    position += n;
}

void ReaderSource::read (juce::AudioBuffer<float>& into, int n)
{
    if (! reader.read (&into, 0, n, position, true, reader.numChannels > 1))
        throw FileError (("cannot read the audio in " + name + " (the file is damaged or changed while being read)").toStdString());
    position += n;
}

RenderResult renderStream (SampleSource& source, double sampleRate, const RenderJob& job, const RenderSinks& sinks, SampleSource* key)
{
    const int numChannels = source.channels();
    const juce::int64 length = source.length();
    // A size below 1 would leave the loop below without progress.
    const int blockSize = std::max (job.blockSize, 1);

    auto host = makeEngineHost (job.mode, job.settings);
    RenderResult result;
    result.latency = std::max (host->prepare (sampleRate, blockSize, numChannels), 0);

    // With alignment, latency 64 and length 1000, the loop runs over 1064 samples and hands on 64
    // to 1063.
    const juce::int64 drop = job.alignLatency ? result.latency : 0;
    const juce::int64 total = length + drop;
    // At 44100 Hz this gives 110 samples; the floor of 1 covers very low rates.
    const juce::int64 traceEvery = std::max<juce::int64> (1, (juce::int64) (traceSeconds * sampleRate));
    juce::int64 tracedUpTo = 0;
    if (sinks.plot != nullptr) sinks.plot->setOutputDelay (result.latency - drop);

    juce::AudioBuffer<float> work (numChannels, blockSize);
    juce::AudioBuffer<float> keyWork (key != nullptr ? key->channels() : 0, blockSize);
    const juce::int64 keyLength = key != nullptr ? key->length() : 0;
    const auto& changes = job.automation;
    size_t nextChange = 0;

    for (juce::int64 pos = 0, n = 0; pos < total; pos += n)
    {
        throwIfInterrupted();
        // Applies everything due by now, so the next change lies strictly after pos and the cut
        // below leaves at least one sample.
        for (; nextChange < changes.size() && changes[nextChange].sample <= pos; ++nextChange)
            host->setSetting (changes[nextChange].index, changes[nextChange].value);
        n = std::min<juce::int64> (blockSize, total - pos);
        // With blocks of 512, pos 512 and a change at 700, this block shrinks to 188 samples and
        // the next starts at 700.
        if (nextChange < changes.size()) n = std::min (n, changes[nextChange].sample - pos);
        // Becomes 0 once pos has passed the input's end; the rest of the block is then silence.
        const int fromInput = (int) juce::jlimit<juce::int64> (0, n, length - pos);

        if (fromInput > 0) source.read (work, fromInput);
        for (int c = 0; c < numChannels; ++c) std::fill (work.getWritePointer (c) + fromInput, work.getWritePointer (c) + n, 0.0f);
        if (key != nullptr)
        {
            const int fromKey = (int) juce::jlimit<juce::int64> (0, n, keyLength - pos);
            if (fromKey > 0) key->read (keyWork, fromKey);
            for (int c = 0; c < keyWork.getNumChannels(); ++c)
                std::fill (keyWork.getWritePointer (c) + fromKey, keyWork.getWritePointer (c) + n, 0.0f);
        }
        // Must come before the engine runs, which overwrites work in place.
        if (sinks.plot != nullptr && fromInput > 0) sinks.plot->addInput (work, 0, fromInput, pos);

        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), numChannels, (int) n);
        juce::AudioBuffer<float> keyBlock (keyWork.getArrayOfWritePointers(), keyWork.getNumChannels(), (int) n);
        host->process (block, key != nullptr ? &keyBlock : nullptr);

        // Output sample pos + j belongs to input sample pos + j - drop.
        const juce::int64 first = std::max<juce::int64> (pos, drop);
        const juce::int64 last = std::min<juce::int64> (pos + n, length + drop);
        // Blocks wholly inside the dropped latency hand on nothing. With drop 64, a first block of
        // 512 hands on 448 samples from index 64, plotted from input sample 0.
        if (last > first)
        {
            sinks.output (work, (int) (first - pos), (int) (last - first));
            if (sinks.plot != nullptr) sinks.plot->addOutput (work, (int) (first - pos), (int) (last - first), first - drop);
        }

        // Short blocks add up until a report is due: at 48000 Hz, blocks of 32 report every fourth
        // block, while blocks of 512 report each time.
        if (job.traceGain && pos + n - tracedUpTo >= traceEvery)
        {
            juce::DynamicObject::Ptr report (new juce::DynamicObject());
            host->report (*report);
            if (report->hasProperty ("red") && sinks.plot != nullptr)
                sinks.plot->addGain ({ tracedUpTo - drop, pos + n - drop, (float) (double) report->getProperty ("red"),
                                       (float) (double) report->getProperty ("redMin") });
            tracedUpTo = pos + n;
        }

        if (sinks.progress) sinks.progress ((double) (pos + n) / (double) std::max<juce::int64> (total, 1));
    }
    if (sinks.plot != nullptr) sinks.plot->finish();
    return result;
}

}   // namespace vt::render
