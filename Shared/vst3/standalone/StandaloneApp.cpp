// The standalone program: JUCE's standalone window and plug-in holder, with the settings
// file where JUCE keeps it by default (so existing settings carry over), plus a keeper that
// brings the audio device back after its server went away. Built into the program only.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "BuildInfo.h"
#include "DeviceKeeper.h"
#include "WindowOnScreen.h"
#include "editor/DesktopScale.h"

#include <iostream>

namespace vt
{

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (answeredCommandLine (getCommandLineParameterArray())) return;

        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings.getUserSettings(), false);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            headlessHolder = std::move (holder);   // no display: run the audio without a window
            keeper = std::make_unique<DeviceKeeper> (headlessHolder->deviceManager);
            return;
        }

        followDesktopScale();
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, std::move (holder));
        keeper = std::make_unique<DeviceKeeper> (window->getDeviceManager());
        onScreen = std::make_unique<WindowOnScreen> (*window);
        window->setVisible (true);
        onScreen->keep();
    }

    void shutdown() override
    {
        keeper = nullptr;
        headlessHolder = nullptr;
        onScreen = nullptr;
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance()) holder->savePluginState();

        // An open dialog (the audio settings) must close before the program can.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
            });
        else quit();
    }

private:
    // --version and --help answer on stdout and end the program before any window or audio
    // device opens; other arguments are left alone.
    bool answeredCommandLine (const juce::StringArray& args)
    {
        if (args.contains ("--version")) std::cout << buildInfo::versionLine (getApplicationName().toStdString()) << std::endl;
        else if (args.contains ("--help") || args.contains ("-h"))
            std::cout << "Usage: " << juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName()
                      << " [--version | --help]\n"
                         "Runs the gate between an audio input and an output, with its window.\n"
                         "Audio devices (JACK or ALSA) are chosen under Options in the window.\n"
                         "  --version   print the version and the commit it was built from, then stop\n"
                         "  --help      this text\n"
                      << std::flush;
        else return false;

        setApplicationReturnValue (0);
        quit();
        return true;
    }

    // The program's window (and the face in it) takes the desktop's scale JUCE leaves out, so
    // it matches the other programs on a high-density screen.
    static void followDesktopScale()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto beyond = desktopScaleBeyondJuce();
        if (beyond > 1.0) desktop.setGlobalScaleFactor ((float) (desktop.getGlobalScaleFactor() * beyond));
    }

    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<DeviceKeeper> keeper;
    std::unique_ptr<WindowOnScreen> onScreen;   // after the window: goes first
};

}   // namespace vt

juce::JUCEApplicationBase* juce_CreateApplication() { return new vt::StandaloneApp(); }
