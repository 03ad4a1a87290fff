/*
 * Loads one plug-in bundle through JUCE's hosting and runs its processBlock on a buffer the caller
 * fills directly. Opening picks the format, creates the instance, fixes a stereo layout and
 * prepares it. After that the caller writes into the channels, processes, and reads the result
 * from the same memory. The handle owns all of this state, so the channel pointers die when it is
 * closed.
 */
#include "HostedBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

#define VT_HOSTED_API extern "C" __attribute__ ((visibility ("default")))

struct VtHostedBundle
{
    // Declared first so it is destroyed last: members go in reverse order, so the plug-in is
    // deleted before its format, and both before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;   // this module's own copy of JUCE
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

namespace
{
void tell (const juce::String& text, char* error, int errorSize)
{
    if (error != nullptr && errorSize > 0) juce::String (text).copyToUTF8 (error, (size_t) errorSize);
}
}   // namespace

VT_HOSTED_API VtHostedBundle* vtHostedOpen (const char* bundlePath, double rate, int block, char* error, int errorSize)
{
    // The negated test also turns away a NaN rate, which rate <= 0.0 would let through.
    if (bundlePath == nullptr || block <= 0 || ! (rate > 0.0))
    {
        tell ("no bundle, rate or block", error, errorSize);
        return nullptr;
    }
    // Held by unique_ptr until the release at the end, so each early return below frees the
    // half-built handle.
    auto hosted = std::make_unique<VtHostedBundle>();
    const auto path = juce::String::fromUTF8 (bundlePath);
    if (path.endsWithIgnoreCase (".lv2")) hosted->format = std::make_unique<juce::LV2PluginFormat>();
    else hosted->format = std::make_unique<juce::VST3PluginFormat>();
    juce::OwnedArray<juce::PluginDescription> types;
    hosted->format->findAllTypesForFile (types, path);
    if (types.size() != 1)
    {
        tell ("expected one plug-in in " + juce::String::fromUTF8 (bundlePath) + ", found " + juce::String (types.size()), error,
              errorSize);
        return nullptr;
    }
    juce::String reason;
    hosted->plugin = hosted->format->createInstanceFromDescription (*types[0], rate, block, reason);
    if (hosted->plugin == nullptr)
    {
        tell (reason, error, errorSize);
        return nullptr;
    }
    auto& p = *hosted->plugin;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! p.setBusesLayout (stereo))
    {
        tell ("the plug-in refused stereo in and out", error, errorSize);
        return nullptr;
    }
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
    // Sized only here, so channel pointers fetched once stay good for every later block; setSize
    // alone would leave the samples undefined.
    hosted->buffer.setSize (2, block);
    hosted->buffer.clear();
    return hosted.release();
}

VT_HOSTED_API float* const* vtHostedChannels (VtHostedBundle* hosted) { return hosted->buffer.getArrayOfWritePointers(); }

VT_HOSTED_API void vtHostedProcess (VtHostedBundle* hosted) { hosted->plugin->processBlock (hosted->buffer, hosted->midi); }

VT_HOSTED_API void vtHostedClose (VtHostedBundle* hosted)
{
    if (hosted == nullptr) return;
    hosted->plugin->releaseResources();
    delete hosted;
}
