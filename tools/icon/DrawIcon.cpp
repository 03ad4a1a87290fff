// vt-draw-icon OUT_FOLDER SIZE...: the program's icon, the face's bronze seal (the maker's
// initials on a conic bronze disc), drawn at each size into
// OUT_FOLDER/SIZExSIZE/apps/vantrel-gate-lite.png, the icon theme's folder layout.
// Drawn per size rather than scaled from one picture, so small sizes keep their edges crisp.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
// The seal's conic gradient: seven stops spread evenly round the disc, starting 20 degrees
// clockwise from the top, the last stop equal to the first.
const juce::uint32 sealStops[] { 0xfff4dfae, 0xff8d6a35, 0xffe9cd8c, 0xff6f5228, 0xfff4dfae, 0xffa37d43, 0xfff4dfae };
constexpr double sealStart = 20.0;

juce::Colour sealColourAt (double degreesClockwiseFromTop)
{
    const double turn = std::fmod (degreesClockwiseFromTop - sealStart + 720.0, 360.0) / 360.0;
    const double at = turn * (std::size (sealStops) - 1);
    const auto i = juce::jlimit<size_t> (0, std::size (sealStops) - 2, (size_t) at);
    return juce::Colour (sealStops[i]).interpolatedWith (juce::Colour (sealStops[i + 1]), (float) (at - (double) i));
}

float smoothStep (float edge0, float edge1, float x)
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// The disc, its black rim and the white light along the inside of its top edge, shaded per
// pixel over a 4 x 4 grid of samples: a conic gradient is not among the renderer's fills.
void paintDisc (juce::Image& image, float radius, float rim)
{
    const int size = image.getWidth();
    const float centre = size * 0.5f;
    const float unit = radius / 14.0f;                 // one CSS pixel of the 28 px seal
    const float lightDrop = juce::jmax (0.6f, unit);   // the light: 1 px down, 1 px blur
    constexpr int grid = 4;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float discCover = 0, rimCover = 0;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx)
                {
                    const float d = std::hypot (x + (sx + 0.5f) / grid - centre, y + (sy + 0.5f) / grid - centre);
                    discCover += d <= radius ? 1.0f : 0.0f;
                    rimCover += d > radius && d <= radius + rim ? 1.0f : 0.0f;
                }
            discCover /= grid * grid;
            rimCover /= grid * grid;

            const float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
            const double angle = std::atan2 ((double) dx, (double) -dy) * 180.0 / juce::MathConstants<double>::pi;
            const float beyondShifted = std::hypot (dx, dy - lightDrop) - radius;
            const float light = 0.6f * smoothStep (-lightDrop, lightDrop, beyondShifted);
            const auto bronze = sealColourAt (angle).interpolatedWith (juce::Colours::white, light);

            // Rim over transparency, disc over the rim: the two covers never overlap in a sample.
            const float alpha = discCover + rimCover;
            const auto colour = alpha <= 0 ? juce::Colours::transparentBlack
                                           : juce::Colours::black.interpolatedWith (bronze, discCover / alpha).withAlpha (alpha);
            image.setPixelAt (x, y, colour);
        }
}

// The initials as strokes of a geometric sans, larger than on the seal so they read at 16 px.
void paintInitials (juce::Graphics& g, float size, float radius)
{
    const float cap = radius * 0.66f;
    const float stroke = juce::jmax (1.25f, radius * 0.14f);
    const float vWidth = cap * 0.86f, tWidth = cap * 0.80f, gap = cap * 0.04f;
    const float left = (size - (vWidth + gap + tWidth)) * 0.5f;
    const float top = (size - cap) * 0.5f, bottom = top + cap;

    juce::Path v;   // drawn past the cap and base lines, then cut flat by the clip
    const float overshoot = cap * 0.3f, inset = stroke * 0.5f;
    const float slope = (vWidth * 0.5f - inset) / cap;
    v.startNewSubPath (left + inset - slope * overshoot, top - overshoot);
    v.lineTo (left + vWidth * 0.5f, bottom);
    v.lineTo (left + vWidth - inset + slope * overshoot, top - overshoot);

    juce::Path t;
    const float tLeft = left + vWidth + gap;
    t.startNewSubPath (tLeft, top + stroke * 0.5f);
    t.lineTo (tLeft + tWidth, top + stroke * 0.5f);
    t.startNewSubPath (tLeft + tWidth * 0.5f, top);
    t.lineTo (tLeft + tWidth * 0.5f, bottom);

    g.setColour (juce::Colour (0xff1c140a));
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (juce::Rectangle<float> (0, top, size, cap).getSmallestIntegerContainer());
    g.strokePath (v, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.strokePath (t, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Image drawIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    const float rim = juce::jmax (1.0f, size / 48.0f);
    const float radius = size * 0.47f - rim;
    paintDisc (image, radius, rim);
    juce::Graphics g (image);
    paintInitials (g, (float) size, radius);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory()) return false;
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}
}   // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: vt-draw-icon OUT_FOLDER SIZE...\n";
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    for (int i = 2; i < argc; ++i)
    {
        const int size = juce::String (argv[i]).getIntValue();
        if (size < 16 || size > 1024)
        {
            std::cerr << "vt-draw-icon: a size from 16 to 1024, not '" << argv[i] << "'\n";
            return 2;
        }
        const auto name = juce::String (size) + "x" + juce::String (size);
        const auto file = folder.getChildFile (name).getChildFile ("apps").getChildFile ("vantrel-gate-lite.png");
        if (! writePng (drawIcon (size), file))
        {
            std::cerr << "vt-draw-icon: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
