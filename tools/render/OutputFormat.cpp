/*
 * Settles the container and bit depth of the output from --format, --bits and the output's name,
 * and words the result for messages. The container is decided first because the default depth and
 * the last check depend on it. Every refusal goes through one helper that throws UsageError.
 */
#include "OutputFormat.h"
#include "RenderErrors.h"

namespace vt::render
{
namespace
{
[[noreturn]] void refuse (const juce::String& why) { throw UsageError (why.toStdString()); }

OutputFormat::Container containerOf (const juce::String& name)
{
    // The leading slash makes the name look like a full path, as juce::File expects; only the
    // extension is used, so "Take.WAV" gives ".wav".
    const auto extension = juce::File::createFileWithoutCheckingPath ("/" + name).getFileExtension().toLowerCase();
    if (extension == ".wav" || extension == ".wave") return OutputFormat::Container::wav;
    if (extension == ".flac") return OutputFormat::Container::flac;
    refuse ("the output is written as WAV or FLAC; give it a .wav or .flac name (or --format), not '" + name + "'");
}
}   // namespace

juce::String OutputFormat::describe() const
{
    const juce::String depth = isFloat() ? "32-bit float" : juce::String (bits) + "-bit";
    return depth + (isFlac() ? " FLAC" : " WAV") + (bits == 16 ? ", dithered" : "");
}

OutputFormat chooseOutputFormat (const juce::String& formatText, int bits, const juce::String& outputName)
{
    OutputFormat format;
    const auto asked = formatText.trim().toLowerCase();
    if (asked.isNotEmpty())
    {
        if (asked == "wav") format.container = OutputFormat::Container::wav;
        else if (asked == "flac") format.container = OutputFormat::Container::flac;
        else refuse ("--format must be wav or flac, not '" + formatText + "'");
        // A name and --format must agree: out.flac with --format wav is refused rather than one of
        // them winning.
        if (outputName.isNotEmpty() && containerOf (outputName) != format.container)
            refuse ("the output '" + outputName + "' is named for another format than --format " + asked);
    }
    else if (outputName.isNotEmpty()) format.container = containerOf (outputName);

    // Zero means no depth was asked for: FLAC then gets 24 and WAV 32.
    format.bits = bits != 0 ? bits : (format.isFlac() ? 24 : 32);
    if (format.bits != 16 && format.bits != 24 && format.bits != 32)
        refuse ("--bits must be 16 (dithered), 24 (integer) or 32 (floating point, WAV only)");
    if (format.isFlac() && format.isFloat()) refuse ("FLAC holds 16 or 24-bit integer samples; 32-bit float is written as WAV");
    return format;
}

}   // namespace vt::render
