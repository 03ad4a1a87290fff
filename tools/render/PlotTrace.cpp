#include "PlotTrace.h"

#include <cmath>

namespace vt::render
{

PlotTrace::PlotTrace (juce::int64 length, int columns, int channelCount)
    : samples (std::max<juce::int64> (length, 1)),
      width (std::max (columns, 1)),
      reduction ((size_t) width, 0.0f)
{
    for (auto* lane : { &input, &output })
    {
        lane->all.resize ((size_t) width);
        lane->channels.assign ((size_t) std::max (channelCount, 1), std::vector<Column> ((size_t) width));
    }
}

void PlotTrace::setOutputDelay (juce::int64 d) { delay = d; }

// Input samples covered by column x: [columnStart, columnEnd), never empty.
juce::int64 PlotTrace::columnStart (int x) const { return (juce::int64) std::floor ((double) samples * x / (double) width); }

juce::int64 PlotTrace::columnEnd (int x) const
{
    return std::max ((juce::int64) std::floor ((double) samples * (x + 1) / (double) width), columnStart (x) + 1);
}

void PlotTrace::add (Lane& lane, const juce::AudioBuffer<float>& b, int start, int n, juce::int64 first)
{
    // Columns run forward and may share samples (fewer samples than columns): each takes
    // its own stretch of this block.
    const juce::int64 last = first + n;
    while (lane.next < width && columnEnd (lane.next) <= first) ++lane.next;
    for (int x = lane.next; x < width && columnStart (x) < last; ++x)
    {
        const auto from = std::max (columnStart (x), first);
        const auto to = std::min (columnEnd (x), last);
        auto& column = lane.all[(size_t) x];
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            auto& own = lane.channels[(size_t) std::min (c, (int) lane.channels.size() - 1)][(size_t) x];
            const float* s = b.getReadPointer (c, start);
            for (auto i = from; i < to; ++i)
            {
                own.lo = std::min (own.lo, s[i - first]);
                own.hi = std::max (own.hi, s[i - first]);
            }
            column.lo = std::min (column.lo, own.lo);
            column.hi = std::max (column.hi, own.hi);
        }
    }
}

void PlotTrace::addInput (const juce::AudioBuffer<float>& b, int start, int n, juce::int64 position) { add (input, b, start, n, position); }

void PlotTrace::addOutput (const juce::AudioBuffer<float>& b, int start, int n, juce::int64 position)
{
    // Output sample i is drawn over the input sample it came from, i - delay; the ones
    // before the first input sample are not drawn.
    const auto skip = std::max<juce::int64> (0, delay - position);
    if (skip < n) add (output, b, start + (int) skip, n - (int) skip, position + skip - delay);
}

// Each report covers a stretch and gives its deepest and least reduction; their mean at
// the stretch's middle, joined by straight lines, follows the gate's own straight-line
// glides instead of drawing them as stairs.
void PlotTrace::fillTo (double x, double v)
{
    const int a = juce::jlimit (0, width, (int) std::ceil (lastX));
    const int b = juce::jlimit (0, width, (int) std::ceil (x));
    for (int c = a; c < b; ++c) reduction[(size_t) c] = (float) (x > lastX ? lastV + (v - lastV) * ((c - lastX) / (x - lastX)) : v);
    lastX = x;
    lastV = v;
}

void PlotTrace::addGain (const GainSpan& span)
{
    const double mean = 0.5 * (double) (span.deepest + span.least);
    if (spans++ == 0) lastV = mean;
    deepest = std::max (deepest, span.deepest);
    const double perColumn = (double) samples / (double) width;
    fillTo ((0.5 * (double) (span.start + span.end) - (double) delay) / perColumn, mean);
}

void PlotTrace::finish() { fillTo ((double) width, lastV); }

}   // namespace vt::render
