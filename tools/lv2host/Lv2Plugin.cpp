/*
 * Loads one LV2 plug-in through lilv and drives it block by block. The constructor reads ports and
 * parameters into tables, then instantiates the plug-in and connects its control and atom ports to
 * storage inside those tables, while audio ports are connected anew on each run. A control value
 * is written straight into that storage, but a patch parameter waits in a queue until the next run
 * turns it into an event. State files and presets share one restore step that writes port values
 * back into the same table. Activation has to come before the first run.
 */
#include "Lv2Plugin.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vt::lv2host
{

// Numbers URIs from 1 in order of first use, because LV2 reserves URID 0 as invalid. A repeated
// URI gets its earlier number, and urid - 1 is its place in the list that unmap reads.
LV2_URID UridMap::map (const char* uri)
{
    const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added) uris.emplace_back (uri);
    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

namespace
{
// Owns a node that lilv hands over and frees it at the end of the scope. A null node is allowed,
// since lookups return null when nothing is found. Copying is barred because two owners would free
// the same node; nodes lilv only lends, such as those from lilv_nodes_get, must not be wrapped.
struct Node
{
    LilvNode* node;
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
};

// Matches a whole URI or its last part after a separator: "gain" matches "urn:x:gain" but not
// "urn:x:again", where the character before it is 'a'.
bool endsWithName (const std::string& uri, const std::string& name)
{
    if (uri == name) return true;
    // Guards the index below, which would wrap round if the URI were no longer than the name.
    if (uri.size() <= name.size()) return false;
    const char before = uri[uri.size() - name.size() - 1];
    return (before == ':' || before == '#' || before == '/') && uri.compare (uri.size() - name.size(), name.size(), name) == 0;
}
}   // namespace

Lv2Plugin::Lv2Plugin (const std::string& uri, double sampleRate, int maxBlockIn) : maxBlock (maxBlockIn), rate ((float) sampleRate)
{
    world = lilv_world_new();
    lilv_world_load_all (world);
    const Node pluginUri (lilv_new_uri (world, uri.c_str()));
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    if (plugin == nullptr) throw std::runtime_error ("no LV2 plug-in " + uri + " on the LV2 path");

    const auto intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    auto option = [&] (const char* key, uint32_t type, const void* value) {
        // The size holds for every option passed here, since int32_t and float both take four
        // bytes. The entry keeps a pointer to the value, so the values are members that outlive
        // this constructor.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (key), sizeof (int32_t), type, value });
    };
    option (LV2_BUF_SIZE__maxBlockLength, intType, &maxBlock);
    option (LV2_BUF_SIZE__minBlockLength, intType, &minBlock);   // blocks may be shorter
    option (LV2_BUF_SIZE__nominalBlockLength, intType, &maxBlock);
    option (LV2_BUF_SIZE__sequenceSize, intType, &seqSize);
    option (LV2_PARAMETERS__sampleRate, floatType, &rate);
    // The zeroed entry ends the array for the plug-in. It must go in before options.data() is
    // taken below, as a later push could move the array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapF = { LV2_URID__map, &urids.mapFeature };
    unmapF = { LV2_URID__unmap, &urids.unmapFeature };
    optionsF = { LV2_OPTIONS__options, options.data() };
    boundedF = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Null-terminated, as LV2 expects. The list stays a member because saving and restoring state
    // pass it again.
    features = { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    const Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort)), controlClass (lilv_new_uri (world, LV2_CORE__ControlPort)),
        atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort)), inputClass (lilv_new_uri (world, LV2_CORE__InputPort)),
        latencyDesignation (lilv_new_uri (world, LV2_CORE__latency)), reportsLatency (lilv_new_uri (world, LV2_CORE__reportsLatency)),
        designationKey (lilv_new_uri (world, LV2_CORE__designation)), optional (lilv_new_uri (world, LV2_CORE__connectionOptional));
    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (ports, 0.0f);
    // lilv writes NaN for a port without a default; such a control starts at 0 below.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass)) (input ? audioIn : audioOut).push_back (i);
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // The symbol is the stable name that set and the state callbacks look up; the index
            // serves only for connecting.
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            (input ? controlsIn : controlsOut).push_back ({ i, symbol, std::isnan (defaults[i]) ? 0.0f : defaults[i] });
            if (! input)
            {
                // Latency may be marked by the older reportsLatency property or by the
                // designation, so both are accepted. The stored number is a position in
                // controlsOut, not a port index.
                const Node designation (lilv_port_get (plugin, port, designationKey));
                if (lilv_port_has_property (plugin, port, reportsLatency)
                    || (designation.node != nullptr && lilv_node_equals (designation, latencyDesignation)))
                    latencyPort = (int) controlsOut.size() - 1;
            }
        }
        else if (lilv_port_is_a (plugin, port, atomClass)) sequences.push_back ({ i, input, std::vector<uint64_t> ((size_t) seqSize / 8) });
        else if (! lilv_port_has_property (plugin, port, optional))
            throw std::runtime_error ("port " + std::to_string (i) + " has a type this host does not know");
    }

    const Node writable (lilv_new_uri (world, LV2_PATCH__writable)),
        range (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#range")), boolType (lilv_new_uri (world, LV2_ATOM__Bool));
    // A plug-in that declares no writable patch parameters yields null here and keeps an empty
    // list.
    if (LilvNodes* props = lilv_world_find_nodes (world, pluginUri, writable, nullptr))
    {
        LILV_FOREACH (nodes, it, props)
        {
            const LilvNode* prop = lilv_nodes_get (props, it);
            // The declared range decides the atom type sent later: atom:Bool goes out as a bool,
            // anything else or no range as a float.
            const Node kind (lilv_world_get (world, prop, range, nullptr));
            const std::string propUri = lilv_node_as_uri (prop);
            parameters.push_back ({ propUri, urids.map (propUri.c_str()), kind.node != nullptr && lilv_node_equals (kind, boolType) });
        }
        lilv_nodes_free (props);
    }

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr) throw std::runtime_error ("the plug-in " + uri + " did not instantiate");
    // The plug-in keeps these addresses, so from here on the three tables must not grow, shrink or
    // be reordered; only the values inside them may change.
    for (auto& c : controlsIn) lilv_instance_connect_port (instance, c.index, &c.value);
    for (auto& c : controlsOut) lilv_instance_connect_port (instance, c.index, &c.value);
    for (auto& s : sequences) lilv_instance_connect_port (instance, s.index, s.storage.data());
}

Lv2Plugin::~Lv2Plugin()
{
    // Deactivation comes before freeing the instance, and the world goes last because the plug-in
    // description belongs to it.
    if (instance != nullptr)
    {
        if (active) lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

bool Lv2Plugin::set (const std::string& name, float value)
{
    // Ports are tried first, so a port symbol hides a parameter whose URI ends in the same name.
    // The plug-in reads the new value at its next run.
    for (auto& c : controlsIn)
        if (c.symbol == name)
        {
            c.value = value;
            return true;
        }
    for (size_t i = 0; i < parameters.size(); ++i)
        if (endsWithName (parameters[i].uri, name))
        {
            // Setting one parameter twice before a run queues both values; they are sent in call
            // order, so the later one arrives last.
            pendingParameters.emplace_back (i, value);
            return true;
        }
    return false;
}

int Lv2Plugin::latency() const
{
    // Rounds to whole frames, so 63.6 reads as 64; a negative value counts as no latency reported.
    return latencyPort >= 0 && controlsOut[(size_t) latencyPort].value >= 0.0f ? (int) std::lround (controlsOut[(size_t) latencyPort].value)
                                                                               : -1;
}

void Lv2Plugin::activate()
{
    lilv_instance_activate (instance);
    active = true;
}

// Writes the queue as one atom sequence, each entry a patch:Set object holding the property's URID
// and its new value. Keys and values must alternate in this order, and each frame is popped once
// its content is complete.
void Lv2Plugin::writePendingParameters (LV2_Atom_Sequence& seq, uint32_t capacity)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (&seq), capacity);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    for (const auto& [index, value] : pendingParameters)
    {
        const auto& p = parameters[index];
        LV2_Atom_Forge_Frame objectFrame;
        // Each event is stamped with frame 0, so the changes apply from the start of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, p.urid);
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        // Bool parameters switch at one half: 0.5 is false, 0.51 true.
        if (p.isBool) lv2_atom_forge_bool (&forge, value > 0.5f);
        else lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    // Emptied once written, so the next block does not repeat the changes; with several atom
    // inputs, the first one gets them.
    pendingParameters.clear();
}

void Lv2Plugin::run (const float* const* in, float* const* out, uint32_t frames)
{
    // Channel pointers are taken from index 0 and 1 only, so a mono plug-in uses the first and any
    // port past the second shares the second. The cast is needed because lilv takes a non-const
    // pointer for inputs too.
    for (size_t c = 0; c < audioIn.size(); ++c)
        lilv_instance_connect_port (instance, audioIn[c], const_cast<float*> (in[std::min<size_t> (c, 1)]));
    for (size_t c = 0; c < audioOut.size(); ++c) lilv_instance_connect_port (instance, audioOut[c], out[std::min<size_t> (c, 1)]);
    const auto capacity = (uint32_t) seqSize;
    for (auto& s : sequences)
    {
        // Headers are rewritten before every run because the plug-in overwrites its outputs. An
        // output starts as a chunk whose size tells the plug-in its room: 65536 bytes less the
        // 8-byte atom header, 65528.
        auto* seq = s.get();
        if (s.input)
        {
            if (! pendingParameters.empty()) writePendingParameters (*seq, capacity);
            else
            {
                // An empty sequence still counts its body header in the size; a size of zero would
                // not be a valid sequence.
                seq->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), sequenceType };
                seq->body = { 0, 0 };
            }
        }
        else { seq->atom = { capacity - (uint32_t) sizeof (LV2_Atom), chunkType }; }
    }
    lilv_instance_run (instance, frames);
}

std::string Lv2Plugin::describe() const
{
    std::ostringstream out;
    const Node unitKey (lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit")),
        minKey (lilv_new_uri (world, LV2_CORE__minimum)), maxKey (lilv_new_uri (world, LV2_CORE__maximum)),
        defKey (lilv_new_uri (world, LV2_CORE__default)), labelKey (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label"));
    // Missing values print as "-", which keeps the number of fields on a line the same.
    auto text = [] (const LilvNode* n) { return std::string (n != nullptr ? lilv_node_as_string (n) : "-"); };
    auto shortUnit = [&] (const LilvNode* n) {
        const auto t = text (n);
        // Keeps what follows the last '#', so a unit URI ending in "units#db" prints as "db"; one
        // without '#' prints whole.
        const auto hash = t.rfind ('#');
        return hash == std::string::npos ? t : t.substr (hash + 1);
    };
    out << "class " << lilv_node_as_string (lilv_plugin_class_get_label (lilv_plugin_get_class (plugin))) << "\n";
    const Node authorName (lilv_plugin_get_author_name (plugin)), authorMail (lilv_plugin_get_author_email (plugin)),
        authorHome (lilv_plugin_get_author_homepage (plugin));
    out << "author " << text (authorName) << " " << text (authorMail) << " " << text (authorHome) << "\n";
    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    std::vector<float> mins (ports), maxs (ports), defs (ports);
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defs.data());
    // Answers from the tables the constructor filled, so "other" marks an optional port that was
    // left unconnected.
    auto kindOf = [&] (uint32_t i) {
        for (auto p : audioIn)
            if (p == i) return "audio in";
        for (auto p : audioOut)
            if (p == i) return "audio out";
        for (auto& c : controlsIn)
            if (c.index == i) return "control in";
        for (auto& c : controlsOut)
            if (c.index == i) return "control out";
        for (auto& s : sequences)
            if (s.index == i) return s.input ? "atom in" : "atom out";
        return "other";
    };
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        out << "port " << i << " " << kindOf (i) << " " << lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        // lilv gives NaN for a port without a minimum, so such a port ends its line after the
        // symbol.
        if (! std::isnan (mins[i]))
        {
            const Node unit (lilv_port_get (plugin, port, unitKey));
            out << " " << mins[i] << " " << maxs[i] << " " << defs[i] << " " << shortUnit (unit);
        }
        out << "\n";
    }
    for (const auto& p : parameters)
    {
        const Node prop (lilv_new_uri (world, p.uri.c_str()));
        const Node label (lilv_world_get (world, prop, labelKey, nullptr)), unit (lilv_world_get (world, prop, unitKey, nullptr)),
            lo (lilv_world_get (world, prop, minKey, nullptr)), hi (lilv_world_get (world, prop, maxKey, nullptr)),
            def (lilv_world_get (world, prop, defKey, nullptr));
        out << "parameter " << p.uri << " \"" << text (label) << "\" " << (p.isBool ? "bool" : "float") << " " << text (lo) << " "
            << text (hi) << " " << text (def) << " " << shortUnit (unit) << "\n";
    }
    return out.str();
}

// Called by lilv for each port value in a state. Values of another type or size and unknown
// symbols are passed over. The value lands in the connected storage, so the next run uses it;
// memcpy avoids relying on the alignment of lilv's pointer.
void Lv2Plugin::setFromState (const char* symbol, const void* value, uint32_t size, uint32_t type)
{
    if (type == urids.map (LV2_ATOM__Float) && size == sizeof (float))
        for (auto& c : controlsIn)
            if (c.symbol == symbol) std::memcpy (&c.value, value, sizeof (float));
}

const void* Lv2Plugin::valueForState (const char* symbol, uint32_t* size, uint32_t* type)
{
    for (auto& c : controlsIn)
        if (c.symbol == symbol)
        {
            *size = sizeof (float);
            *type = urids.map (LV2_ATOM__Float);
            // Points into the table itself, so nothing is allocated and lilv has nothing to free.
            return &c.value;
        }
    *size = *type = 0;
    // Null with size and type zero tells lilv that this symbol has no value to save.
    return nullptr;
}

void Lv2Plugin::saveState (const std::string& path)
{
    // lilv gathers the port values through the callback, with this object as its user data, and
    // asks the plug-in itself for the rest of its state.
    LilvState* state = lilv_state_new_from_instance (
        plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
        [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) {
            return static_cast<Lv2Plugin*> (self)->valueForState (symbol, size, type);
        },
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (state == nullptr) throw std::runtime_error ("the plug-in gave no state");
    char* text = lilv_state_to_string (world, &urids.mapFeature, &urids.unmapFeature, state, "urn:vantrel:lv2host:state", nullptr);
    lilv_state_free (state);
    std::ofstream file (path, std::ios::trunc);
    file << text;
    // The string was allocated by lilv, so lilv has to free it.
    lilv_free (text);
    if (! file) throw std::runtime_error ("cannot write " + path);
}

void Lv2Plugin::loadState (const std::string& path)
{
    std::ifstream file (path);
    std::stringstream text;
    text << file.rdbuf();
    // A file that did not open is reported here by its path, before any parsing.
    if (! file) throw std::runtime_error ("cannot read " + path);
    restore (lilv_state_new_from_string (world, &urids.mapFeature, text.str().c_str()), path);
}

void Lv2Plugin::loadPreset (const std::string& uri)
{
    const Node preset (lilv_new_uri (world, uri.c_str()));
    // Loading the world reads little more than where a preset is described; its own data has to be
    // loaded before a state can be built from it.
    lilv_world_load_resource (world, preset);
    restore (lilv_state_new_from_world (world, &urids.mapFeature, preset), "the preset " + uri);
}

// Takes ownership of the state and frees it after use; the text in what names the source in the
// error. Parameters already queued by set stay queued and reach the plug-in at the next run, after
// the restored values.
void Lv2Plugin::restore (LilvState* state, const std::string& what)
{
    if (state == nullptr) throw std::runtime_error (what + " holds no LV2 state");
    lilv_state_restore (
        state, instance,
        [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
            static_cast<Lv2Plugin*> (self)->setFromState (symbol, value, size, type);
        },
        this, 0, features.data());
    lilv_state_free (state);
}

}   // namespace vt::lv2host
