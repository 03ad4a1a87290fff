#include "FaceBridge.h"

#include "ShellProcessor.h"
#include "StateObject.h"
#include "editor/WindowScale.h"

#include <cmath>
#include <limits>

namespace vt
{

namespace
{
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }
}   // namespace

FaceBridge::FaceBridge (ShellProcessor& s, FaceLink& l) : shell (s), link (l) {}

FaceBridge::~FaceBridge() { endOpenGestures(); }

void FaceBridge::endOpenGestures()
{
    for (auto& id : grabbed)
        if (auto* param = shell.apvts.getParameter (id)) param->endChangeGesture();
    grabbed.clear();
}

void FaceBridge::onFaceMessage (const juce::var& message)
{
    if (message.getDynamicObject() == nullptr) return;
    const auto& type = message["t"];
    if (! type.isString()) return;

    const auto t = type.toString();
    const auto& v = message["v"];
    const auto id = message["id"].toString().substring (0, maxIdLength);

    if (t == "ready")
    {
        // A page that starts again (reloaded, or its web process restarted) never sends the
        // releases the old one owed.
        endOpenGestures();
        ready = true;
        fit = link.fitScale();
        sendState (true);
        link.faceReady();
    }
    else if (t == "set") setValue (id, v);
    else if (t == "grab") grab (id, v);
    else if (t == "ui")
    {
        if (v.isString())
        {
            const auto before = shell.getUiText();
            shell.setUiText (v.toString());
            if (shell.getUiText() != before) shell.notifyStateChanged();
        }
    }
    else if (t == "msg") shell.engine->handleMessage (v);
    else if (t == "zoom") zoom (v);
}

void FaceBridge::setValue (const juce::String& id, const juce::var& v)
{
    if (! (isNumber (v) || v.isBool())) return;

    const auto index = shell.indexOf (id);
    const auto number = v.isBool() ? ((bool) v ? 1.0 : 0.0) : (double) v;
    auto* param = shell.apvts.getParameter (id);
    if (index < 0 || ! std::isfinite (number) || param == nullptr) return;

    const auto& spec = shell.config.params[(size_t) index];
    const auto value = (float) number;
    const auto limited = value < spec.min ? spec.min : std::min (value, spec.max);

    // A set outside a grab (the wheel, a key, a double-click, a switch) is a whole edit of its
    // own. Hosts learn that the user touched a control only from a gesture, so without one
    // Touch and Latch automation would miss it or end the touch at once.
    const bool wholeEdit = ! grabbed.contains (id);
    if (wholeEdit) param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (limited));
    if (wholeEdit) param->endChangeGesture();
}

void FaceBridge::grab (const juce::String& id, const juce::var& v)
{
    auto* param = shell.apvts.getParameter (id);
    if (! v.isBool() || param == nullptr) return;

    const bool held = grabbed.contains (id);
    if ((bool) v && ! held)
    {
        grabbed.add (id);
        param->beginChangeGesture();
    }
    else if (! (bool) v && held)
    {
        grabbed.removeString (id);
        param->endChangeGesture();
    }
}

void FaceBridge::zoom (const juce::var& v)
{
    if (! isNumber (v) || ! std::isfinite ((double) v)) return;
    const auto s = windowScale::zoomScale ((double) v, link.fitScale());
    if (std::isfinite (s)) link.zoomTo (s);
}

void FaceBridge::tick()
{
    const bool seenNow = link.faceSeen();
    if (seenNow != seen)
    {
        seen = seenNow;
        announceSeen = true;
    }
    if (! seen)
    {
        // Restored state stays unseen until the face can show it.
        if (announceSeen) sendState (false);
        return;
    }

    if (ticks < frequentTicks || ticks % measureEvery == 0)
    {
        link.measureWindow();
        // The screen's size limit moves only with the window, on the same schedule.
        fit = link.fitScale();
    }
    // Wraps to a multiple of the slow period, so the schedule stays once a second.
    ticks = ticks == std::numeric_limits<int>::max() ? frequentTicks : ticks + 1;

    const auto stamp = shell.uiStamp.load();
    const bool withUi = stamp != seenUiStamp;
    seenUiStamp = stamp;
    sendState (withUi);
}

void FaceBridge::sendState (bool withUi)
{
    if (! link.hasFace() || ! ready) return;
    StateExtras extras;
    extras.withUi = withUi;
    extras.clip = link.visibleFraction();
    extras.fit = fit;
    extras.px = link.webViewPixels();
    // A page that starts while hidden learns it from its first object.
    if (announceSeen || ! seen) extras.shown = seen;
    announceSeen = false;
    link.sendJsonToFace ("vtState", stateObjectJson (shell, extras));
}

}   // namespace vt
