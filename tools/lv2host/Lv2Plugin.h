#pragma once

// One LV2 plug-in instance hosted through lilv, as a plain offline host runs it: the features
// JUCE-built and other plug-ins require (URID map and unmap, options with the block lengths,
// bounded block length), every port connected, control ports by symbol and patch parameters
// by name, the latency port read, and the state saved and restored through lilv.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt::lv2host
{

class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<const UridMap*> (h)->unmap (u); } };

private:
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

class Lv2Plugin
{
public:
    // Throws std::runtime_error when the plug-in is not installed or does not instantiate.
    Lv2Plugin (const std::string& uri, double sampleRate, int maxBlock);
    ~Lv2Plugin();

    // A control input port by symbol, or else a writable patch parameter whose URI ends in
    // `name` after ':' or '#'. Parameters reach the plug-in as patch:Set at the next run.
    // False when the plug-in has neither.
    bool set (const std::string& name, float value);

    // What lilv reads of the plug-in, a line each: its class, every port (index, kind,
    // direction, symbol, range and unit of controls) and every writable parameter.
    std::string describe() const;

    void loadState (const std::string& path);
    void loadPreset (const std::string& uri);
    void saveState (const std::string& path);

    int inputs() const { return (int) audioIn.size(); }
    int outputs() const { return (int) audioOut.size(); }
    // -1 until a run has filled the latency port (or without one).
    int latency() const;

    void activate();
    // Runs `frames` (at most the maximum block) from the input channels into the output ones.
    void run (const float* const* in, float* const* out, uint32_t frames);

private:
    struct Control
    {
        uint32_t index;
        std::string symbol;
        float value;
    };
    struct Parameter
    {
        std::string uri;
        LV2_URID urid;
        bool isBool;
    };
    struct Sequence
    {
        uint32_t index;
        bool input;
        std::vector<uint64_t> storage;
        LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    };

    void setFromState (const char* symbol, const void* value, uint32_t size, uint32_t type);
    void restore (LilvState* state, const std::string& what);
    const void* valueForState (const char* symbol, uint32_t* size, uint32_t* type);
    void writePendingParameters (LV2_Atom_Sequence& seq, uint32_t capacity);

    UridMap urids;
    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence),
                   chunkType = urids.map (LV2_ATOM__Chunk);   // looked up once, not per block
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<LV2_Options_Option> options;
    int32_t maxBlock, minBlock = 1, seqSize = 1 << 16;
    float rate;
    LV2_Feature mapF, unmapF, optionsF, boundedF;
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioIn, audioOut;
    std::vector<Control> controlsIn, controlsOut;
    std::vector<Sequence> sequences;
    std::vector<Parameter> parameters;
    std::vector<std::pair<size_t, float>> pendingParameters;
    int latencyPort = -1;
    bool active = false;
};

}   // namespace vt::lv2host
