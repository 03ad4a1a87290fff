/*
 * Paints a finished PlotTrace as four stacked lanes over one time axis and writes the picture as a
 * PNG. drawPlot divides the height among the lanes and lets a Painter draw them from the top down,
 * later strokes covering earlier ones. One pixel of the time area shows one trace column, so the
 * trace must have been built with plotColumns(width) columns. Its finish() has to come first, or
 * the reduction after the last report is missing. writePlot completes the image in memory before
 * it opens any file.
 */
#include "RenderPlot.h"
#include "SystemFileOutput.h"
#include "AudioFiles.h"
#include "RenderErrors.h"

#include <cmath>

namespace vt::render
{
namespace
{
namespace colours
{
const juce::Colour background { 0xff14171c };
const juce::Colour lane { 0xff1b1f26 };
const juce::Colour grid { 0xff2b313b };
const juce::Colour text { 0xffd9e0e8 };
const juce::Colour dim { 0xff8d97a5 };
const juce::Colour input { 0xff8fa3bf };
const juce::Colour output { 0xff5fd38d };
const juce::Colour threshold { 0xfff2b84b };
const juce::Colour reduction { 0xffe5604e };
}   // namespace colours

// Lowest level shown. It is both what toDb gives for silence and the bottom of the level lane, so
// the two cannot drift apart.
constexpr float levelFloorDb = -100.0f;

// 1e-5 is exactly -100 dB, so the curve meets the floor without a step, and zero never reaches the
// logarithm. A gain of 0.5 gives about -6 dB.
float toDb (float gain) { return gain > 1.0e-5f ? 20.0f * std::log10 (gain) : levelFloorDb; }

// The most either way of a column's lowest and highest sample.
float peakOf (const PlotTrace::Column& c) { return std::max (-c.lo, c.hi); }

// Folds the columns into one and takes its peak. Starting from 0 makes an empty or silent list
// give 0.
float peakOf (const std::vector<PlotTrace::Column>& columns)
{
    PlotTrace::Column all;
    for (const auto& c : columns)
    {
        all.lo = std::min (all.lo, c.lo);
        all.hi = std::max (all.hi, c.hi);
    }
    return peakOf (all);
}

// The left margin holds the lane names and scale labels. drawPlot and plotColumns both work from
// these two values, which keeps the number of pixels and the number of trace columns equal.
constexpr float plotLeft = 112.0f, plotRightMargin = 24.0f;

// The smallest of 1, 2, 5 × 10^k that holds the peak, so the waveform fills its lane.
float niceScale (float peak)
{
    // A peak of 0.7 passes over 0.5 and gets 1; a peak of 0.03 gets 0.05. The result is never
    // below about 0.001, so callers can divide by it.
    for (float decade = 1.0e-3f; decade < 1.0e4f; decade *= 10.0f)
        for (float step : { 1.0f, 2.0f, 5.0f })
            if (peak <= step * decade) return step * decade;
    return 1.0e4f;
}

// Small scales need three decimals: 0.002 would read as zero with one.
juce::String scaleText (float v) { return v >= 1.0f ? juce::String (v, 0) : juce::String (v, v >= 0.1f ? 1 : 3); }

// One lane: its area spans the name margin as well as the plotted part, whose left and right edges
// come from Painter::timeArea.
struct Frame
{
    juce::Rectangle<float> area;
    juce::String name;
};

// Holds what the lanes share for the length of one drawPlot call. The graphics context and the
// content are references and must outlive it, and content.trace must not be null.
struct Painter
{
    juce::Graphics& g;
    const PlotContent& content;
    juce::int64 length;
    // Set after construction and before anything is drawn. Only its left, right and width are
    // used; vertical positions come from each Frame.
    juce::Rectangle<float> timeArea;   // the horizontal extent shared by all lanes

    const std::vector<float>& columnReduction() const { return content.trace->reductionColumns(); }

    void laneBackground (const Frame& f)
    {
        g.setColour (colours::lane);
        g.fillRoundedRectangle (f.area, 4.0f);
        g.setColour (colours::text);
        g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
        g.drawText (f.name, juce::Rectangle<float> (8.0f, f.area.getY() + 4.0f, 100.0f, 20.0f), juce::Justification::centredLeft);
        verticalTimeGrid (f.area);
    }

    void verticalTimeGrid (juce::Rectangle<float> area)
    {
        // PlotTrace keeps its length at 1 or more, so with a positive sample rate the division by
        // seconds below is never by zero.
        const double seconds = (double) length / content.sampleRate;
        const double step = timeStep (seconds);
        g.setColour (colours::grid);
        for (double t = step; t < seconds; t += step)
        {
            const float x = timeArea.getX() + (float) (t / seconds) * timeArea.getWidth();
            g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
        }
    }

    static double timeStep (double seconds)
    {
        // Takes the first step that gives at most 14 intervals. For 60 s a step of 2 would give
        // 30, so 5 is chosen with 12. Beyond 8400 s (14 times 600) the step is 1200 s.
        for (double s : { 0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
            if (seconds / s <= 14.0) return s;
        return 1200.0;
    }

    void yLabel (float y, const juce::String& text)
    {
        g.setColour (colours::dim);
        g.setFont (juce::FontOptions (12.5f));
        // The box ends 6 pixels left of the plotted area and is centred on y.
        g.drawText (text, juce::Rectangle<float> (timeArea.getX() - 62.0f, y - 8.0f, 56.0f, 16.0f), juce::Justification::centredRight);
    }

    // Tints the lane where the gate reduces, in proportion to the full range: 20 dB of a 40 dB
    // range is half shut and gets an opacity of 0.08.
    void shutShading (const Frame& f)
    {
        // A range of zero also ends it here, since the range is the divisor below.
        if (! content.trace->hasGain() || content.rangeDb <= 0.0f) return;
        for (int x = 0; x < (int) timeArea.getWidth(); ++x)
        {
            const float shut = juce::jlimit (0.0f, 1.0f, columnReduction()[(size_t) x] / content.rangeDb);
            // With a 40 dB range, reductions up to 0.8 dB leave no tint.
            if (shut > 0.02f)
            {
                g.setColour (colours::reduction.withAlpha (0.16f * shut));
                g.fillRect (timeArea.getX() + (float) x, f.area.getY(), 1.0f, f.area.getHeight());
            }
        }
    }

    // One waveform lane for a mono file; a stereo one gets two in the same frame, left above
    // right, so that a channel that differs (or is silent) shows.
    void waveforms (const Frame& f, bool output, juce::Colour colour, float scale)
    {
        // The order matters: the background would hide the shading, and the shading is meant to
        // lie under the waveform.
        laneBackground (f);
        shutShading (f);
        const auto& trace = *content.trace;
        // Of more than two channels the first two are drawn here. The others still count in the
        // common scale and in the level lane, which use the columns of all channels together.
        if (trace.channels() < 2)
        {
            waveform (f.area, output ? trace.outputColumns() : trace.inputColumns(), colour, scale);
            return;
        }
        auto area = f.area;
        // removeFromTop also shrinks area, which from here on is the lower half.
        const auto upper = area.removeFromTop (area.getHeight() * 0.5f);
        g.setColour (colours::grid);
        g.drawHorizontalLine ((int) upper.getBottom(), timeArea.getX(), timeArea.getRight());
        const juce::Rectangle<float> lanes[] = { upper, area };
        for (int c = 0; c < 2; ++c)
        {
            // The outer edges carry the scale; where the lanes meet, their labels would collide.
            waveform (lanes[c], output ? trace.outputColumns (c) : trace.inputColumns (c), colour, scale, c == 0, c == 1);
            g.setColour (colours::dim);
            g.setFont (juce::FontOptions (13.0f, juce::Font::bold));
            g.drawText (c == 0 ? "L" : "R", juce::Rectangle<float> (f.area.getX() + 4.0f, lanes[c].getCentreY() - 8.0f, 16.0f, 16.0f),
                        juce::Justification::centredLeft);
        }
    }

    void waveform (juce::Rectangle<float> area, const std::vector<PlotTrace::Column>& columns, juce::Colour colour, float scale,
                   bool topLabel = true, bool bottomLabel = true)
    {
        const Frame f { area, {} };
        const float mid = f.area.getCentreY();
        // The 6 pixels kept free at either edge match the places of the outer scale labels, so a
        // sample at full scale reaches the height of its label.
        const float half = f.area.getHeight() * 0.5f - 6.0f;

        g.setColour (colours::grid.brighter (0.15f));
        g.drawHorizontalLine ((int) mid, timeArea.getX(), timeArea.getRight());
        if (topLabel) yLabel (f.area.getY() + 6.0f, "+" + scaleText (scale));
        yLabel (mid, "0");
        if (bottomLabel) yLabel (f.area.getBottom() - 6.0f, "-" + scaleText (scale));

        if (content.thresholdDb)
        {
            // From dB to amplitude, then to a share of the lane's scale. A threshold of -26 dB is
            // about 0.0501: at scale 1 it lies 5 percent of the half height from the middle, at
            // scale 0.05 it falls just outside and is not drawn.
            const float level = std::pow (10.0f, *content.thresholdDb / 20.0f) / scale;
            if (level < 1.0f)
            {
                g.setColour (colours::threshold.withAlpha (0.8f));
                const float dashes[] = { 6.0f, 5.0f };
                // A waveform swings both ways, so the threshold is drawn above and below the
                // middle.
                for (float sign : { -1.0f, 1.0f })
                {
                    const float y = mid - sign * level * half;
                    g.drawDashedLine ({ timeArea.getX(), y, timeArea.getRight(), y }, dashes, 2, 1.0f);
                }
            }
        }

        g.setColour (colour);
        for (int x = 0; x < (int) timeArea.getWidth(); ++x)
        {
            const auto [lo, hi] = columns[(size_t) x];
            // Pixel rows count downwards, so the highest sample gives the top edge. Columns start
            // at 0 and only widen, so each bar touches the middle line.
            const float top = mid - juce::jlimit (-1.0f, 1.0f, hi / scale) * half;
            const float bottom = mid - juce::jlimit (-1.0f, 1.0f, lo / scale) * half;
            // At least one pixel high, so silence still shows as a line.
            g.fillRect (timeArea.getX() + (float) x, top, 1.0f, std::max (bottom - top, 1.0f));
        }
    }

    float levelY (const Frame& f, float db) const
    {
        // 0 dB lands 6 pixels below the top and the floor 6 above the bottom; -50 dB is halfway.
        // Nothing is limited here.
        const float inner = f.area.getHeight() - 12.0f;
        return f.area.getY() + 6.0f + inner * (db / levelFloorDb);
    }

    // Starts and ends on the floor so that the closed shape can be filled as well as stroked. Each
    // point sits in the middle of its pixel column, and peaks above 0 dB are flattened to 0.
    juce::Path levelPath (const Frame& f, const std::vector<PlotTrace::Column>& columns)
    {
        juce::Path path;
        path.startNewSubPath (timeArea.getX(), levelY (f, levelFloorDb));
        for (int x = 0; x < (int) timeArea.getWidth(); ++x)
        {
            const float db = juce::jlimit (levelFloorDb, 0.0f, toDb (peakOf (columns[(size_t) x])));
            path.lineTo (timeArea.getX() + (float) x + 0.5f, levelY (f, db));
        }
        path.lineTo (timeArea.getRight(), levelY (f, levelFloorDb));
        path.closeSubPath();
        return path;
    }

    void levels (const Frame& f)
    {
        laneBackground (f);
        // Six lines from 0 to -100. These steps are exact in a float, so the last comparison holds
        // and the floor gets its line.
        for (float db = 0.0f; db >= levelFloorDb; db -= 20.0f)
        {
            g.setColour (colours::grid);
            g.drawHorizontalLine ((int) levelY (f, db), timeArea.getX(), timeArea.getRight());
            yLabel (levelY (f, db), juce::String ((int) db) + " dB");
        }

        // Both curves take the louder of all channels, so a stereo file has one curve for each
        // signal.
        const auto in = levelPath (f, content.trace->inputColumns());
        const auto out = levelPath (f, content.trace->outputColumns());
        g.setColour (colours::input.withAlpha (0.35f));
        g.fillPath (in);
        g.setColour (colours::input);
        g.strokePath (in, juce::PathStrokeType (1.0f));
        g.setColour (colours::output.withAlpha (0.45f));
        // Painted over the input, so the input remains visible on its own where the gate has
        // lowered the level.
        g.fillPath (out);
        g.setColour (colours::output);
        g.strokePath (out, juce::PathStrokeType (1.2f));

        if (content.thresholdDb)
        {
            const float y = levelY (f, *content.thresholdDb);
            const float dashes[] = { 6.0f, 5.0f };
            g.setColour (colours::threshold);
            g.drawDashedLine ({ timeArea.getX(), y, timeArea.getRight(), y }, dashes, 2, 1.5f);
            g.setFont (juce::FontOptions (12.5f));
            g.drawText ("threshold " + juce::String (*content.thresholdDb, 1) + " dB",
                        juce::Rectangle<float> (timeArea.getRight() - 170.0f, y - 18.0f, 164.0f, 16.0f), juce::Justification::centredRight);
        }
    }

    void gainReduction (const Frame& f)
    {
        laneBackground (f);
        // Without reports the columns are all zero, and drawing them would look like a gate that
        // stayed open.
        if (! content.trace->hasGain())
        {
            g.setColour (colours::dim);
            g.setFont (juce::FontOptions (14.0f));
            g.drawText ("this engine reports no gain reduction", f.area, juce::Justification::centred);
            return;
        }

        // The lane reaches down to the largest of the range, 6 dB and the deepest report, rounded
        // up to tens: a range of 40 with a report of 43.2 gives 50. The 6 dB keep the divisor in
        // yOf above zero when there is no range.
        const float deepest = std::max (std::max (content.rangeDb, 6.0f), content.trace->deepestReduction());
        const float bottomDb = std::ceil (deepest / 10.0f) * 10.0f;
        const float inner = f.area.getHeight() - 12.0f;
        auto yOf = [&] (float red) { return f.area.getY() + 6.0f + inner * (red / bottomDb); };

        const float tick = bottomDb > 40.0f ? 20.0f : 10.0f;
        for (float red = 0.0f; red <= bottomDb + 0.01f; red += tick)
        {
            g.setColour (colours::grid);
            g.drawHorizontalLine ((int) yOf (red), timeArea.getX(), timeArea.getRight());
            // Reduction is positive in the trace and grows downwards here, so its labels carry a
            // minus sign, except for zero.
            yLabel (yOf (red), juce::exactlyEqual (red, 0.0f) ? juce::String ("0 dB") : "-" + juce::String ((int) red) + " dB");
        }

        juce::Path area;
        area.startNewSubPath (timeArea.getX(), yOf (0.0f));
        for (int x = 0; x < (int) timeArea.getWidth(); ++x)
        {
            area.lineTo (timeArea.getX() + (float) x + 0.5f, yOf (juce::jlimit (0.0f, bottomDb, columnReduction()[(size_t) x])));
        }
        area.lineTo (timeArea.getRight(), yOf (0.0f));
        area.closeSubPath();
        g.setColour (colours::reduction.withAlpha (0.55f));
        g.fillPath (area);
        g.setColour (colours::reduction);
        g.strokePath (area, juce::PathStrokeType (1.2f));
    }

    void timeAxis (float y)
    {
        const double seconds = (double) length / content.sampleRate;
        const double step = timeStep (seconds);
        g.setFont (juce::FontOptions (12.5f));
        g.setColour (colours::dim);
        // Steps such as 0.1 are not exact in binary and their sum drifts: three of them come to
        // slightly more than 0.3. The small allowance keeps the label at the very end of the file.
        for (double t = 0.0; t <= seconds + 1e-9; t += step)
        {
            const float x = timeArea.getX() + (float) (t / seconds) * timeArea.getWidth();
            const auto text = step < 1.0 ? juce::String (t, step < 0.1 ? 2 : 1) + " s" : juce::String (t, 0) + " s";
            g.drawText (text, juce::Rectangle<float> (x - 40.0f, y, 80.0f, 18.0f), juce::Justification::centred);
        }
    }

    void legend (float right, float y)
    {
        struct Item
        {
            juce::Colour colour;
            const char* name;
        };
        const Item items[] = { { colours::input, "input" },
                               { colours::output, "output" },
                               { colours::threshold, "threshold" },
                               { colours::reduction, "gain reduction / gate shut" } };
        // Set before the loop because the widths below are measured in the current font.
        g.setFont (juce::FontOptions (13.5f));
        float x = right;
        // Placed from the right edge leftwards, so the last item goes first and the row still
        // reads in the order of the table.
        for (int i = (int) std::size (items) - 1; i >= 0; --i)
        {
            // The 34 pixels are a swatch of 16, a gap of 6 and 12 to the next item.
            const float w = juce::GlyphArrangement::getStringWidth (g.getCurrentFont(), items[i].name) + 34.0f;
            x -= w;
            g.setColour (items[i].colour);
            g.fillRoundedRectangle (x, y + 4.0f, 16.0f, 10.0f, 2.0f);
            g.setColour (colours::text);
            g.drawText (items[i].name, juce::Rectangle<float> (x + 22.0f, y, w - 22.0f, 18.0f), juce::Justification::centredLeft);
        }
    }
};
}   // namespace

juce::Image drawPlot (const PlotContent& content, int width, int height)
{
    // Checked in debug builds only. The lanes index the trace by pixel without a bounds check, so
    // a trace made for a narrower picture would be read past its end.
    jassert (content.trace != nullptr && (int) content.trace->inputColumns().size() == plotColumns (width));
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (colours::background);

    const float left = plotLeft, right = (float) width - plotRightMargin;
    const float top = 76.0f, bottom = (float) height - 36.0f, gap = 14.0f;
    // Four lanes have three gaps between them, and the shares below add up to 1.
    const float usable = bottom - top - 3.0f * gap;
    const float heights[] = { usable * 0.23f, usable * 0.23f, usable * 0.30f, usable * 0.24f };

    Painter p { g, content, content.trace->length(), {} };
    p.timeArea = { left, top, right - left, bottom - top };

    g.setColour (colours::text);
    g.setFont (juce::FontOptions (21.0f, juce::Font::bold));
    g.drawText (content.title, juce::Rectangle<float> (left, 12.0f, right - left, 28.0f), juce::Justification::centredLeft);
    g.setColour (colours::dim);
    g.setFont (juce::FontOptions (14.5f));
    g.drawText (content.subtitle, juce::Rectangle<float> (left, 42.0f, right - left, 20.0f), juce::Justification::centredLeft);
    p.legend (right, 16.0f);

    // Input and output share one scale, so a quieter output is also drawn smaller. The lower limit
    // gives a silent file a scale to divide by.
    const float peak = std::max (peakOf (content.trace->inputColumns()), peakOf (content.trace->outputColumns()));
    const float scale = niceScale (std::max (peak, 1.0e-3f));

    float y = top;
    // Every call moves y down by one lane and one gap, so the lanes have to be requested once each
    // and in order from 0 to 3.
    auto next = [&] (int i, const char* name) {
        Frame f { { 4.0f, y, right - 4.0f, heights[i] }, name };
        y += heights[i] + gap;
        return f;
    };
    p.waveforms (next (0, "Input"), false, colours::input, scale);
    p.waveforms (next (1, "Output"), true, colours::output, scale);
    p.levels (next (2, "Level"));
    p.gainReduction (next (3, "Gain"));
    p.timeAxis (bottom + 8.0f);
    return image;
}

// A width of 1200 gives 1064 columns. The subtractions run in the same order as for timeArea in
// drawPlot, so rounding cannot make the two differ.
int plotColumns (int width) { return (int) (((float) width - plotRightMargin) - plotLeft); }

void writePlot (const PlotContent& content, const juce::File& target)
{
    // Uses drawPlot's default size, so the trace must have the columns for that width.
    const auto image = drawPlot (content);
    writeFileSafely (target, [&] (const juce::File& file) {
        SystemFileOutput stream (file);
        const bool written = stream.opened() && juce::PNGImageFormat().writeImageToStream (image, stream);
        // Flushed before the error is read, because a full disk may show only when buffered bytes
        // are written out. The message names the target, whatever file the lambda was handed.
        stream.flush();
        if (! written || stream.error() != 0)
            throw FileError (writeFailure ("'" + target.getFullPathName() + "'", stream.error()).toStdString());
    });
}

}   // namespace vt::render
