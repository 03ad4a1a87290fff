#pragma once

#include "bridge/FaceBridge.h"
#include "editor/FaceVisibility.h"
#include "editor/NativeWindows.h"
#include "editor/WebViewPlacement.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace vt
{

class ShellProcessor;

// The plug-in window: one web view showing the face, served from the compiled-in files,
// sized from the designed size, the remembered scale and the screen. The bridge and the
// state stream run through it. Message thread only.
class ShellEditor : public juce::AudioProcessorEditor, public juce::Timer, private FaceLink
{
public:
    explicit ShellEditor (ShellProcessor& shell);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void setScaleFactor (float hostScale) override;

    double fitScale() const override;
    void measureWindow() override;

    static constexpr juce::uint32 background = 0xff050506;
    static constexpr int tickMs = 33;

private:
    bool hasFace() const override { return web != nullptr; }
    void sendToFace (const juce::Identifier& event, const juce::var& object) override;
    void sendJsonToFace (const juce::Identifier& event, const juce::String& json) override;
    void zoomTo (double scale) override;
    double visibleFraction() const override { return clip; }
    void faceReady() override { placement.replaceSoon(); }
    bool faceSeen() const override { return visibility.isSeen(); }
    int webViewPixels() const override;

    static bool webViewCanStart();
    std::unique_ptr<juce::WebBrowserComponent> createWebView();
    void placeWebView();
    void replaceWebView();

    ShellProcessor& shell;
    std::unique_ptr<NativeWindows> windows;
    std::unique_ptr<juce::WebBrowserComponent> web;
    FaceBridge bridge;   // the face's gestures, readiness and the stream's schedule
    double webScale = 1.0;
    double clip = 1.0;
    double contentScale = 1.0;   // the host's or the desktop's scale, drawn through a transform
    bool opened = false;         // the opening size is no change to tell the host about
    WebViewPlacement placement;
    FaceVisibility visibility { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

}   // namespace vt
