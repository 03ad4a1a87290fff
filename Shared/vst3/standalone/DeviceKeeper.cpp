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
} // namespace

DeviceKeeper::DeviceKeeper (juce::AudioDeviceManager& deviceManager) : devices (deviceManager)
{
    startTimer (tickMs);
}

DeviceKeeper::~DeviceKeeper()
{
    stopTimer();
}

void DeviceKeeper::timerCallback()
{
    if (lost)
        tryToReopen();
    else
        watchRunningDevice();
}

void DeviceKeeper::watchRunningDevice()
{
    auto* device = devices.getCurrentAudioDevice();

    if (device == nullptr)
    {
        sawRunning = false; // switched off by the user (or never opened): nothing to keep
        return;
    }

    if (device->isOpen())
    {
        sawRunning = true;
        lostType = device->getTypeName();
        lostSetup = devices.getAudioDeviceSetup();
        return;
    }

    if (! sawRunning)
        return;

    // The device closed itself: its server is gone. Drop it, so nothing talks to a dead
    // client, and keep its setup for when the server is back.
    tell ("Audio: lost the " + lostType + " device \"" + device->getName() + "\"; reconnecting when it is back");
    devices.closeAudioDevice();
    lost = true;
    sawRunning = false;
    ticksUntilRetry = ticksPerRetry;
}

void DeviceKeeper::tryToReopen()
{
    if (devices.getCurrentAudioDevice() != nullptr)
    {
        lost = false; // the user chose a device in the meantime; theirs wins
        return;
    }

    if (--ticksUntilRetry > 0)
        return;
    ticksUntilRetry = ticksPerRetry;

    juce::AudioIODeviceType* type = nullptr;
    for (auto* candidate : devices.getAvailableDeviceTypes())
        if (candidate->getTypeName() == lostType)
            type = candidate;

    if (type == nullptr)
        return;

    type->scanForDevices();
    const auto wanted = lostSetup.outputDeviceName.isNotEmpty() ? lostSetup.outputDeviceName : lostSetup.inputDeviceName;
    const auto isOutput = lostSetup.outputDeviceName.isNotEmpty();
    if (! type->getDeviceNames (! isOutput).contains (wanted))
        return; // not back yet

    devices.setCurrentAudioDeviceType (lostType, true);
    const auto error = devices.setAudioDeviceSetup (lostSetup, true);
    auto* device = devices.getCurrentAudioDevice();

    if (error.isEmpty() && device != nullptr && device->isOpen())
    {
        tell ("Audio: the " + lostType + " device \"" + wanted + "\" is back");
        lost = false;
        sawRunning = true;
    }
}

} // namespace vt
