#include "pages/NetworkSettingsComponent.h"

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "pages/Alerts.h"

namespace
{
    void attachLabel (juce::Label& label, const juce::String& text, juce::Component& control)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centredRight);
        label.attachToComponent (&control, true);
    }
}

NetworkSettingsComponent::NetworkSettingsComponent (Audio& audioToUse, PacketSniffer& snifferToUse)
    : audio (audioToUse), sniffer (snifferToUse)
{
    promiscuousBox.addItem ("Off", promiscuousOff);
    promiscuousBox.addItem ("On", promiscuousOn);
    promiscuousBox.setText ("Off", juce::sendNotificationAsync);
    addAndMakeVisible (promiscuousBox);
    promiscuousBox.addListener (this);
    attachLabel (promiscuousLabel, "Promiscuous Mode: ", promiscuousBox);

    // A single device is listed and selected like any other; with none the box stays hidden
    // and opening reports that no device was found.
    const auto deviceNames = sniffer.getAvailableDeviceTypes();
    if (! deviceNames.isEmpty())
    {
        for (int i = 0; i < deviceNames.size(); ++i)
            deviceBox.addItem (deviceNames[i], i + 1);

        if (deviceNames.contains ("en1"))
            deviceBox.setText ("en1", juce::sendNotificationAsync);
        else
            deviceBox.setSelectedId (1, juce::sendNotificationAsync);

        addAndMakeVisible (deviceBox);
        deviceBox.addListener (this);
        attachLabel (deviceLabel, "Capture Devices: ", deviceBox);
    }

    addAndMakeVisible (filterEditor);
    filterEditor.addListener (this);
    filterEditor.setTextToShowWhenEmpty ("Enter a filter expression here...", juce::Colours::lightblue);
    attachLabel (filterLabel, "Filter Expression: ", filterEditor);

    addAndMakeVisible (applyButton);
    applyButton.addListener (this);
    applyButton.setButtonText ("Apply");
    applyButton.setEnabled (false);

    rememberCurrentSettings();
    initialiseSniffer();
}

NetworkSettingsComponent::~NetworkSettingsComponent() = default;

bool NetworkSettingsComponent::initialiseSniffer()
{
    networkInfo = NetworkInfo();

    const auto device = deviceBox.getText();
    const auto filter = filterEditor.getText();

    // With no device listed the name is empty, which the capture layer answers with code 1.
    const auto result = sniffer.initialise (device.toRawUTF8(), filter.toRawUTF8(),
                                            promiscuousBox.getSelectedId() != promiscuousOff, &networkInfo);
    if (result == PacketSniffer::success)
        return true;

    sniffer.setSnifferState (false);
    if (onCaptureStopped != nullptr)
        onCaptureStopped();
    Alerts::showAlert (juce::MessageBoxIconType::WarningIcon, "Error", errorMessage (result, networkInfo));
    return false;
}

juce::String NetworkSettingsComponent::errorMessage (int resultCode, const NetworkInfo& info)
{
    switch (resultCode)
    {
        case PacketSniffer::noDevices:           return "No network devices found";
        case PacketSniffer::lookupFailed:        return "Couldn't get netmask for device " + info.deviceName;
        case PacketSniffer::openFailed:          return "Couldn't open device " + info.deviceName;
        case PacketSniffer::notEthernet:         return info.deviceName + " is not an Ethernet";
        case PacketSniffer::filterParseFailed:   return "Couldn't parse filter " + info.filterExpression;
        case PacketSniffer::filterInstallFailed: return "Couldn't install filter " + info.filterExpression;
        default:                                 return {};
    }
}

void NetworkSettingsComponent::rememberCurrentSettings()
{
    rememberedDeviceId = deviceBox.getSelectedId();
    rememberedPromiscuousId = promiscuousBox.getSelectedId();
    rememberedFilter = filterEditor.getText();
}

void NetworkSettingsComponent::detectChanges()
{
    settingsChanged = ! (deviceBox.getSelectedId() == rememberedDeviceId
                         && promiscuousBox.getSelectedId() == rememberedPromiscuousId
                         && filterEditor.getText() == rememberedFilter);
    applyButton.setEnabled (settingsChanged);
}

void NetworkSettingsComponent::resized()
{
    const int gap = rowHeight / 5 * 3;
    auto area = juce::Rectangle<int> (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);

    promiscuousBox.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (gap);
    deviceBox.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (gap);
    filterEditor.setBounds (area.removeFromTop ((int) (rowHeight * 1.5)));
    area.removeFromTop (gap);
    applyButton.setBounds (area.removeFromTop (rowHeight));
}

void NetworkSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &promiscuousBox)
    {
        if (promiscuousBox.getSelectedId() == promiscuousOn)
            Alerts::showAlert (juce::MessageBoxIconType::InfoIcon, "Warning",
                               "Make sure you have permission from the network administrator to run this "
                               "program in promiscuous mode.");
        detectChanges();
    }
    else if (box == &deviceBox)
    {
        detectChanges();
    }
}

void NetworkSettingsComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &filterEditor)
        detectChanges();
}

void NetworkSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button != &applyButton || ! settingsChanged)
        return;

    audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));

    settingsChanged = false;
    applyButton.setEnabled (false);
    rememberCurrentSettings();

    initialiseSniffer();
}
