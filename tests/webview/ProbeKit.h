#pragma once

// What the web view probes share: a verdict-printing line, a record of the host-side
// parameter traffic, and a plain window for the editor.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <iostream>

namespace probe
{

inline void say (const juce::String& line) { std::cout << "probe: " << line << std::endl; }

// What a host sees of the parameters: changes and gesture bounds, by parameter index.
class GestureLog : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { log.add ("change " + juce::String (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        log.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { log.add ("end " + juce::String (index)); }

    juce::StringArray log;
};

class ProbeWindow : public juce::DocumentWindow
{
public:
    explicit ProbeWindow (const juce::String& title) : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

}   // namespace probe
