#include "DeviceKeeper.h"

#include <cstdio>

namespace vt
{

namespace
{
constexpr int tickMs = 250;
constexpr int ticksPerRetry = 4;

// The program has no console of its own to show this in; a terminal or a session log does.
void tell (const juce::String& text)
{
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    std::fflush (stderr);
}

// The setup a saved device state asks for, read as the device manager reads it at start-up.
juce::AudioDeviceManager::AudioDeviceSetup setupFromState (const juce::XmlElement& state, juce::AudioDeviceManager::AudioDeviceSetup setup)
{
    const auto bothNames = state.getStringAttribute ("audioDeviceName");
    setup.inputDeviceName = bothNames.isNotEmpty() ? bothNames : state.getStringAttribute ("audioInputDeviceName");
    setup.outputDeviceName = bothNames.isNotEmpty() ? bothNames : state.getStringAttribute ("audioOutputDeviceName");
    setup.bufferSize = state.getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = state.getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
    setup.inputChannels.parseString (state.getStringAttribute ("audioDeviceInChans", "11"), 2);
    setup.outputChannels.parseString (state.getStringAttribute ("audioDeviceOutChans", "11"), 2);
    setup.useDefaultInputChannels = ! state.hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = ! state.hasAttribute ("audioDeviceOutChans");
    return setup;
}

// The name a setup's device goes by: its output's, or its input's for an input alone.
juce::String deviceName (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    return setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
}
}   // namespace

DeviceKeeper::DeviceKeeper (juce::AudioDeviceManager& deviceManager) : devices (deviceManager)
{
    takeOverAFailedStart();
    startTimer (tickMs);
}

DeviceKeeper::~DeviceKeeper() { stopTimer(); }

void DeviceKeeper::timerCallback()
{
    if (lost) tryToReopen();
    else watchRunningDevice();
}

// The device the saved settings ask for can fail to open at start-up: its server is not
// running yet, or went while the device opened. The device manager then falls back to no
// device and never tries again, so the keeper counts the asked-for device as lost. A device
// the user switched off is saved without a name, and a fallback that opened is left alone.
void DeviceKeeper::takeOverAFailedStart()
{
    if (devices.getCurrentAudioDevice() != nullptr) return;

    const auto state = devices.createStateXml();
    if (state == nullptr || ! state->hasTagName ("DEVICESETUP")) return;

    const auto setup = setupFromState (*state, devices.getAudioDeviceSetup());
    const auto name = deviceName (setup);
    if (name.isEmpty()) return;

    const auto type = state->getStringAttribute ("deviceType");
    tell ("Audio: the " + type + " device \"" + name + "\" did not open; opening it when it is there");
    waitFor (type, setup);
}

void DeviceKeeper::watchRunningDevice()
{
    // No device: switched off by the user, or never opened. Nothing to keep.
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr || device->isOpen()) return;

    // The device manager deletes a device that fails to open and leaves one closed only when
    // the user enabled none of its channels. Any other device that is there but closed has
    // closed itself: its server is gone, whenever that happened (also before this keeper's
    // first look). Drop it, so nothing talks to a dead client, and keep its setup, which the
    // manager still holds, for when the server is back.
    const auto setup = devices.getAudioDeviceSetup();
    if (setup.inputChannels.isZero() && setup.outputChannels.isZero()) return;

    tell ("Audio: lost the " + device->getTypeName() + " device \"" + device->getName() + "\"; reconnecting when it is back");
    waitFor (device->getTypeName(), setup);
    devices.closeAudioDevice();
}

// From now on the same setup is tried every second until it opens or the user chooses another.
void DeviceKeeper::waitFor (const juce::String& type, const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    lostType = type;
    lostSetup = setup;
    lost = true;
    ticksUntilRetry = ticksPerRetry;
}

void DeviceKeeper::tryToReopen()
{
    if (devices.getCurrentAudioDevice() != nullptr)
    {
        lost = false;   // the user chose a device in the meantime; theirs wins
        return;
    }

    if (--ticksUntilRetry > 0) return;
    ticksUntilRetry = ticksPerRetry;

    juce::AudioIODeviceType* type = nullptr;
    for (auto* candidate : devices.getAvailableDeviceTypes())
        if (candidate->getTypeName() == lostType) type = candidate;

    if (type == nullptr) return;

    const auto wanted = deviceName (lostSetup);
    const auto isOutput = lostSetup.outputDeviceName.isNotEmpty();
    const auto isListed = [&] { return type->getDeviceNames (! isOutput).contains (wanted); };

    // JACK lists its devices through a client of its own that it opens and closes, and libjack
    // can hang for ever closing a client while another client comes or goes, as every client
    // does when a server comes back. A device still listed from before is opened straight
    // away (that fails at once while its server is away); only an unlisted one needs a scan.
    if (type->getTypeName() != "JACK" || ! isListed()) type->scanForDevices();
    if (! isListed()) return;   // not back yet

    devices.setCurrentAudioDeviceType (lostType, true);
    const auto error = devices.setAudioDeviceSetup (lostSetup, true);
    auto* device = devices.getCurrentAudioDevice();

    if (error.isEmpty() && device != nullptr && device->isOpen())
    {
        tell ("Audio: the " + lostType + " device \"" + wanted + "\" is back");
        lost = false;
        return;
    }

    // The server went again while the device opened: drop what is left, or the next tick
    // would take it for a device the user chose, and try again.
    if (device != nullptr) devices.closeAudioDevice();
}

}   // namespace vt
