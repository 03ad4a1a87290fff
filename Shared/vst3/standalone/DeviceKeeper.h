#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace vt
{

// Keeps a standalone program's audio running when its audio server goes away and comes
// back (a JACK server restarted, PipeWire's JACK service reloaded). A device that closes
// itself, without the user choosing another, or that the saved settings ask for and that did
// not open at start-up, is given up and the same setup is tried again every second until the
// server answers. A device the user switched off stays off.
// Lives on the message thread, as the device manager does.
class DeviceKeeper final : private juce::Timer
{
public:
    explicit DeviceKeeper (juce::AudioDeviceManager& deviceManager);
    ~DeviceKeeper() override;

    bool isWaitingForServer() const noexcept { return lost; }

private:
    void timerCallback() override;
    void takeOverAFailedStart();
    void watchRunningDevice();
    void waitFor (const juce::String& type, const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    void tryToReopen();

    juce::AudioDeviceManager& devices;
    juce::String lostType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
    bool lost = false;
    int ticksUntilRetry = 0;

    JUCE_DECLARE_NON_COPYABLE (DeviceKeeper)
};

}   // namespace vt
