#pragma once

// A built .vst3 or .lv2 bundle loaded the way a host loads it, through JUCE's VST3 or LV2
// hosting (by the bundle's extension). The
// hosting lives in a module of its own (JUCE built with VST3 hosting, all of it hidden), so
// the benchmark keeps linking the plug-in's own library beside it; only these plain calls
// cross between the two.
extern "C"
{
    struct VtHostedBundle;

    // Loads the bundle's one effect as a stereo-in, stereo-out instance prepared for the rate
    // and block; nullptr with the reason in `error` when it cannot.
    VtHostedBundle* vtHostedOpen (const char* bundlePath, double sampleRate, int blockSize, char* error, int errorSize);

    // The two channels of the block the next vtHostedProcess runs through the plug-in in place.
    float* const* vtHostedChannels (VtHostedBundle* hosted);

    void vtHostedProcess (VtHostedBundle* hosted);

    void vtHostedClose (VtHostedBundle* hosted);
}
