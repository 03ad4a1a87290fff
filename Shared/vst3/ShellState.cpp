// The saved state: parameters, the face's text, the window scale and the engine's data in
// one XML-in-binary block. Blocks that cannot be used change nothing.
#include "ShellProcessor.h"
#include "XmlGuard.h"

#include <cmath>

namespace vt
{

namespace
{
const juce::Identifier stateType { "VTPLUGIN" };
const juce::Identifier uiKey { "ui" }, winScaleKey { "winScale" }, engineKey { "eng" };
const juce::Identifier idKey { "id" }, valueKey { "value" };

// A stored number: plain decimal text, or infinity (limited to the range by the caller).
// Anything else, NaN included, is not usable.
bool readNumber (const juce::var& value, double& out)
{
    if (! value.isString())
    {
        if (! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())) return false;
        out = (double) value;
        return ! std::isnan (out);
    }

    auto text = value.toString().trim().toLowerCase();
    const bool negative = text.startsWithChar ('-');
    const auto unsignedText = text.trimCharactersAtStart ("+-");
    if (unsignedText == "inf" || unsignedText == "infinity")
    {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.e")) return false;
    out = text.getDoubleValue();
    return ! std::isnan (out);
}
}   // namespace

// JUCE's XML-in-binary header, read as getXmlFromBinary reads it: more than 8 bytes, the
// magic number, a positive stored length, and only the bytes present. The text is checked
// as UTF-8 before it reaches the XML parser, which otherwise walks past the end of the
// buffer on malformed sequences, and scanned for what the parser cannot survive or would
// take seconds over; a block too large for that is refused before it is even decoded.
static std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr uint32_t magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8) return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic) return {};
    const auto stored = (int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (stored <= 0) return {};
    const auto length = (size_t) juce::jmin (stored, sizeInBytes - 8);
    if (length > (size_t) maxXmlBytes + 1)   // + its closing zero byte
        return {};
    const auto text = decodeUtf8 (bytes + 8, length);
    if (! isSafeForXmlParser (text)) return {};
    return juce::parseXML (text);
}

// A restore sets each parameter through its 0..1 value, which can move a value by its last
// bit; the value saved is the nearest one that comes back exactly, so that a state saved,
// restored and saved again is the same block.
static void writeRestorableValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
        if (auto* parameter = apvts.getParameter (child[idKey].toString()); parameter != nullptr && child.hasProperty (valueKey))
        {
            auto value = (float) (double) child[valueKey];
            for (int i = 0; i < 4; ++i)
            {
                const float back = parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
                if (juce::exactlyEqual (back, value) || ! std::isfinite (back)) break;
                value = back;
            }
            child.setProperty (valueKey, value, nullptr);
        }
}

void ShellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = apvts.copyState();
    writeRestorableValues (tree, apvts);
    tree.setProperty (uiKey, getUiText(), nullptr);
    if (const double scale = winScale.load(); scale > 0.0) tree.setProperty (winScaleKey, scale, nullptr);
    tree.setProperty (engineKey, engine->saveData(), nullptr);

    if (auto xml = tree.createXml()) copyXmlToBinary (*xml, destData);
}

// Each stored value is limited to its parameter's range; a missing one, or one that is not
// a usable number, keeps the parameter's current value, so a damaged entry never reaches the
// engine. The parameter-state object takes a value from every child whose "id" names a
// parameter, whatever the child's tag (its default when the value is missing), so every
// child is checked.
static void limitStoredValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto child : tree)
    {
        auto* parameter = apvts.getParameter (child[idKey].toString());
        if (parameter == nullptr) continue;

        const auto range = apvts.getParameterRange (child[idKey].toString());
        double value = 0.0;
        if (child.hasProperty (valueKey) && readNumber (child[valueKey], value))
            value = juce::jlimit ((double) range.start, (double) range.end, value);
        else value = range.convertFrom0to1 (parameter->getValue());
        child.setProperty (valueKey, value, nullptr);
    }
}

void ShellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString())) return;

    const auto stored = juce::ValueTree::fromXml (*xml);
    if (! stored.isValid()) return;

    // Keep the tree's type exactly as this shell writes it, whatever case the block used.
    juce::ValueTree tree (stateType);
    tree.copyPropertiesAndChildrenFrom (stored, nullptr);

    setUiText (tree[uiKey].toString());
    if (tree.hasProperty (winScaleKey)) winScale.store ((double) tree[winScaleKey]);
    engine->loadData (tree[engineKey].toString());

    limitStoredValues (tree, apvts);
    apvts.replaceState (tree);
    ++uiStamp;
}

}   // namespace vt
