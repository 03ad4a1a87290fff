#include "UserDataFolder.h"

namespace vt
{

juce::String hostTag (const juce::String& programName)
{
    return programName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").substring (0, 40);
}

juce::File userDataFolder (const juce::File& appData, const juce::String& tag, int dpiAwareness)
{
    // Without an application-data folder there is no sensible place: an empty base would put
    // the profile at the file system's root.
    if (appData == juce::File()) return {};
    return appData.getChildFile ("Vantrel").getChildFile ("WebView").getChildFile (tag + "-dpi" + juce::String (dpiAwareness));
}

juce::File userDataFolderForThisProcess (int dpiAwareness)
{
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
    auto folder
        = userDataFolder (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), hostTag (program), dpiAwareness);
    if (folder != juce::File()) folder.createDirectory();
    return folder;
}

}   // namespace vt
