#include "ShellEditor.h"

#include "ShellProcessor.h"
#include "editor/FaceWebView.h"
#include "editor/ResourceProvider.h"
#include "editor/UserDataFolder.h"
#include "editor/DesktopScale.h"
#include "editor/FaceEventScript.h"
#include "editor/WindowScale.h"

namespace vt
{

ShellEditor::ShellEditor (ShellProcessor& s)
    : juce::AudioProcessorEditor (s),
      shell (s),
      windows (makeNativeWindows()),
      bridge (s, *this),
      placement (*this, [this] { replaceWebView(); })
{
    // Read before anything resizes the editor: every resize stores its own scale.
    const auto storedScale = shell.winScale.load();
    const auto w = shell.config.designWidth, h = shell.config.designHeight;

    if (webViewCanStart())
    {
        web = createWebView();
        addAndMakeVisible (*web);
    }

    setResizable (true, false);
    const auto limits = windowScale::sizeLimits (w, h);
    setResizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    if (auto* bounds = getConstrainer()) bounds->setFixedAspectRatio ((double) w / h);

    const auto size = windowScale::sizeFor (windowScale::initialScale (storedScale, fitScale()), w, h);
    setSize (size.getWidth(), size.getHeight());

    if (web != nullptr) web->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
    startTimer (tickMs);
    opened = true;
}

// Without a display (a host scanning plug-ins headless) the web view's helper process cannot
// start, and the next write to its closed pipe would kill the host with SIGPIPE. On Linux the
// helper's GTK opens $DISPLAY only, while JUCE itself falls back to ":0.0", so both must hold.
bool ShellEditor::webViewCanStart()
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) return false;
#if JUCE_LINUX || JUCE_BSD
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#else
    return true;
#endif
}

ShellEditor::~ShellEditor()
{
    stopTimer();
    bridge.endOpenGestures();
    web.reset();
}

std::unique_ptr<juce::WebBrowserComponent> ShellEditor::createWebView()
{
    using Options = juce::WebBrowserComponent::Options;
    const auto folder = userDataFolderForThisProcess (windows->dpiAwareness());

#if JUCE_WINDOWS
    const auto backend = Options::Backend::webview2;
#else
    const auto backend = Options::Backend::defaultBackend;   // WebKitGTK on Linux
#endif

    const auto options
        = Options()
              .withBackend (backend)
              .withWinWebView2Options (Options::WinWebView2().withUserDataFolder (folder).withBackgroundColour (juce::Colour (background)))
              .withNativeIntegrationEnabled()
              .withKeepPageLoadedWhenBrowserIsHidden()
              .withResourceProvider ([&table = shell.config.resources] (const juce::String& url) { return provideResource (table, url); })
              .withEventListener ("vt", [this] (const juce::var& message) { bridge.onFaceMessage (message); });

    return std::make_unique<FaceWebView> (options);
}

void ShellEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (background)); }

void ShellEditor::resized()
{
    placeWebView();
    if (const auto scale = windowScale::scaleToStore (getWidth(), shell.config.designWidth))
        if (! juce::exactlyEqual (shell.winScale.exchange (*scale), *scale) && opened) shell.notifyStateChanged();
    bridge.windowResized();
}

// JUCE's plug-in wrappers call this once the editor exists, with the host's content scale or
// 1 when the host gives none; then the editor takes the desktop's scale JUCE leaves out, as the
// standalone program does for its whole window. Sizes stay in the editor's own units and the
// transform enlarges them, as it does for a host's scale.
void ShellEditor::setScaleFactor (float hostScale)
{
    contentScale = windowScale::contentScale (hostScale, desktopScaleBeyondJuce());
    juce::AudioProcessorEditor::setScaleFactor ((float) contentScale);
    // The web view's native window follows its own bounds only, which a new transform leaves
    // as they are: on screen it would keep the old scale's size.
    placement.replaceSoon();
}

void ShellEditor::placeWebView()
{
    if (web != nullptr) web->setBounds (0, 0, juce::roundToInt (getWidth() * webScale), juce::roundToInt (getHeight() * webScale));
}

void ShellEditor::replaceWebView()
{
    if (web == nullptr) return;
    const auto bounds = web->getBounds();
    web->setBounds (bounds.withWidth (bounds.getWidth() + 1));
    web->setBounds (bounds);
}

void ShellEditor::timerCallback() { bridge.tick(); }

double ShellEditor::fitScale() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (isShowing()) display = displays.getDisplayForRect (getScreenBounds());
    if (display == nullptr) display = displays.getPrimaryDisplay();
    if (display == nullptr) return 1.0;
    // The display's area in the editor's own units, which the content scale enlarges.
    const auto area = (display->userArea.toDouble() / contentScale).toNearestInt();
    return windowScale::fitScale (area, shell.config.designWidth, shell.config.designHeight);
}

void ShellEditor::measureWindow()
{
    auto* peer = getPeer();
    if (peer == nullptr || web == nullptr) return;
    const auto widths = windows->measure (peer->getNativeHandle());
    if (! widths) return;

    const auto fit = windowScale::fitWebView (*widths, webScale, clip);
    webScale = fit.webScale;
    clip = fit.clip;
    if (fit.resize) placeWebView();
}

int ShellEditor::webViewPixels() const
{
    if (web == nullptr) return 0;
    return juce::roundToInt (web->getWidth() * (double) juce::Component::getApproximateScaleFactorForComponent (web.get()));
}

void ShellEditor::sendToFace (const juce::Identifier& event, const juce::var& object)
{
    sendJsonToFace (event, juce::JSON::toString (object, true));
}

// What emitEventIfBrowserIsVisible does, without asking the web view for the script's result:
// every answer would cross the helper's pipe back and wake this thread once more.
void ShellEditor::sendJsonToFace (const juce::Identifier& event, const juce::String& json)
{
    if (web != nullptr && web->isVisible()) web->evaluateJavascript (faceEventScript (event, json));
}

void ShellEditor::zoomTo (double scale)
{
    const auto size = windowScale::sizeFor (windowScale::limitScale (scale), shell.config.designWidth, shell.config.designHeight);
    setSize (size.getWidth(), size.getHeight());
}

}   // namespace vt
