/*
 * Owns the capture settings form and opens the capture source through the sniffer. detectChanges
 * compares the device, promiscuous and filter controls with the values rememberCurrentSettings
 * stored, and enables Apply only when they differ. Apply stops all notes, remembers the current
 * values and reopens through initialiseSniffer, which chooses between the capture file and the
 * device. Opening a file puts the file's name into the device box, which leaves no selected id;
 * that empty id is how initialiseSniffer later knows the file is the source. At start-up, a
 * failure caused by missing capture rights is stored in captureUnavailable and unavailableReason
 * instead of being shown as an alert.
 */
#include "pages/NetworkSettingsComponent.h"

#include "audio/Audio.h"
#include "capture/CaptureErrorText.h"
#include "capture/DeviceAccess.h"
#include "capture/PacketSniffer.h"
#include "pages/Alerts.h"

namespace
{
    // Passing true places the label to the left of its control.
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
    // The asynchronous notice reaches comboBoxChanged after the constructor has remembered the
    // settings, so it finds nothing changed.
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

        // "en1" is preferred when it is listed; otherwise the first device (id 1) is chosen. Ids
        // are the list index plus 1 because id 0 means no selection.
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

    addAndMakeVisible (fileButton);
    fileButton.onClick = [this] { chooseCaptureFile(); };
    attachLabel (fileLabel, "Capture File: ", fileButton);

    // Each id is the speed factor itself. For example, "4x" has id 4, so getSelectedId can go
    // straight to setPlaybackSpeed.
    for (const int id : { speed1x, speed2x, speed4x, speed8x })
        speedBox.addItem (juce::String (id) + "x", id);
    speedBox.setSelectedId (speed1x, juce::dontSendNotification);
    speedBox.setTooltip ("Playback speed of a capture file");
    speedBox.onChange = [this] { sniffer.setPlaybackSpeed (speedBox.getSelectedId()); };
    addAndMakeVisible (speedBox);

    loopButton.setTooltip ("Start a capture file over at its end");
    loopButton.onClick = [this] { sniffer.setLooping (loopButton.getToggleState()); };
    addAndMakeVisible (loopButton);

    // The controls were set without notification, so the sniffer is given the same values
    // directly.
    sniffer.setPlaybackSpeed (speed1x);
    sniffer.setLooping (false);

    // Remembering before opening makes the start values count as unchanged, so Apply starts
    // disabled.
    rememberCurrentSettings();
    openDevice (true);
}

NetworkSettingsComponent::~NetworkSettingsComponent() = default;

bool NetworkSettingsComponent::initialiseSniffer()
{
    // With a file as the source and no device chosen since, the filter is applied to the file.
    if (captureFile != juce::File() && deviceBox.getSelectedId() == 0)
        return openCaptureFile (captureFile);

    // This also covers a device chosen after a file was opened, because that choice gives the box
    // a non-zero id again.
    return openDevice (false);
}

bool NetworkSettingsComponent::openDevice (bool atStartUp)
{
    // Clearing the file first means a failed device opening leaves no stale file for
    // initialiseSniffer to reopen.
    networkInfo = NetworkInfo();
    captureFile = juce::File();

    const auto device = deviceBox.getText();
    const auto filter = filterEditor.getText();

    // With no device listed the name is empty, which the capture layer answers with code 1.
    const auto result = sniffer.initialise (device.toRawUTF8(), filter.toRawUTF8(),
                                            promiscuousBox.getSelectedId() != promiscuousOff, &networkInfo);
    // On any failure the sniffer is stopped and the owner is told through onCaptureStopped, if it
    // has set one.
    if (result == PacketSniffer::success)
        return true;

    sniffer.setSnifferState (false);
    if (onCaptureStopped != nullptr)
        onCaptureStopped();

    // Without capture rights every device fails alike: naming one device helps nobody. The
    // window explains what is missing instead, once it shows.
    if (atStartUp && (result == PacketSniffer::noDevices || result == PacketSniffer::openFailed)
        && ! canOpenAnyCaptureDevice (sniffer.getAvailableDeviceTypes()))
    {
        // The window reads these later to show the capture rights notice.
        captureUnavailable = true;
        unavailableReason = sniffer.getLastError();
        return false;
    }

    // Every other failure is alerted, including at start-up when some device could be opened.
    Alerts::showAlert (juce::MessageBoxIconType::WarningIcon, "Error", CaptureErrorText::forOpening (result, networkInfo));
    return false;
}

bool NetworkSettingsComponent::openCaptureFile (const juce::File& file)
{
    // Using a local info keeps networkInfo unchanged when the opening fails.
    NetworkInfo info;
    const auto result = sniffer.openFile (file.getFullPathName(), filterEditor.getText().toRawUTF8(), &info);
    if (result != PacketSniffer::success)
    {
        Alerts::showAlert (juce::MessageBoxIconType::WarningIcon, "Error",
                           CaptureErrorText::forFile (result, info, sniffer.getLastError()));
        return false;
    }

    // Notes from the previous source are stopped before the file starts playing.
    audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));
    networkInfo = info;
    captureFile = file;
    // The name matches no item, so the selected id becomes 0, which marks the file as the source.
    deviceBox.setText (file.getFileName(), juce::dontSendNotification);
    // Remembering first makes detectChanges disable Apply, since the file is now the applied
    // state.
    rememberCurrentSettings();
    detectChanges();
    return true;
}

void NetworkSettingsComponent::chooseCaptureFile()
{
    // The chooser starts in the previous file's folder when that file still exists.
    const auto start = captureFile.existsAsFile() ? captureFile.getParentDirectory()
                                                  : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The framework's own dialog: the same on every desktop, with a box to type a path into.
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a capture file", start, "*.pcap;*.pcapng;*.cap", false);
    // The SafePointer lets the callback do nothing if this panel is deleted before the dialog
    // answers. A cancelled dialog returns an empty file, so nothing is opened.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<NetworkSettingsComponent> (this)] (const juce::FileChooser& chooser) {
                                  // Opened once the dialog has gone, so that an error alert is not
                                  // shown over a chooser that is still closing.
                                  if (const auto file = chooser.getResult(); file != juce::File())
                                      juce::MessageManager::callAsync ([safe, file] {
                                          if (safe != nullptr)
                                              safe->openCaptureFile (file);
                                      });
                              });
}

void NetworkSettingsComponent::captureFileEnded()
{
    // End-of-file events are ignored while a device is the source.
    if (captureFile == juce::File())
        return;

    // An empty last error means a normal end. Either way, the file is opened again below.
    if (const auto error = sniffer.getLastError(); error.isNotEmpty())
        Alerts::showAlert (juce::MessageBoxIconType::WarningIcon, "Error", "The capture file ended early: " + error);

    // With the filter it was opened with: a filter typed since is not applied yet.
    NetworkInfo info;
    // The result is not checked, so a failed reopening gives no alert here.
    sniffer.openFile (captureFile.getFullPathName(), networkInfo.filterExpression.toRawUTF8(), &info);
}

void NetworkSettingsComponent::rememberCurrentSettings()
{
    // After a file is opened this stores id 0, so choosing any device counts as a change.
    rememberedDeviceId = deviceBox.getSelectedId();
    rememberedPromiscuousId = promiscuousBox.getSelectedId();
    rememberedFilter = filterEditor.getText();
}

void NetworkSettingsComponent::detectChanges()
{
    // The filter is compared as plain text, so adding a space counts as a change.
    settingsChanged = ! (deviceBox.getSelectedId() == rememberedDeviceId
                         && promiscuousBox.getSelectedId() == rememberedPromiscuousId
                         && filterEditor.getText() == rememberedFilter);
    applyButton.setEnabled (settingsChanged);
}

void NetworkSettingsComponent::resized()
{
    // The integer division comes first: a row height of 24 gives 4 * 3 = 12, not 14.4.
    const int gap = rowHeight / 5 * 3;
    // The very tall area keeps removeFromTop from running out of rows.
    auto area = juce::Rectangle<int> (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);

    promiscuousBox.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (gap);
    deviceBox.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (gap);
    // The filter editor is one and a half rows tall.
    filterEditor.setBounds (area.removeFromTop ((int) (rowHeight * 1.5)));
    area.removeFromTop (gap);
    applyButton.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (gap);

    auto fileRow = area.removeFromTop (rowHeight);
    // The file button takes half the row, the speed box 60 pixels and the loop toggle whatever is
    // left.
    fileButton.setBounds (fileRow.removeFromLeft (fileRow.getWidth() / 2));
    fileRow.removeFromLeft (gap);
    speedBox.setBounds (fileRow.removeFromLeft (60));
    fileRow.removeFromLeft (gap);
    loopButton.setBounds (fileRow);
}

void NetworkSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &promiscuousBox)
    {
        // Only the warning is shown here; the mode itself changes when Apply is pressed.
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
    // A filter typed without pressing Return does not enable Apply.
    if (&editor == &filterEditor)
        detectChanges();
}

void NetworkSettingsComponent::buttonClicked (juce::Button* button)
{
    // This also ignores an Apply click arriving after the settings were already applied.
    if (button != &applyButton || ! settingsChanged)
        return;

    // Sounding notes are stopped before the source is reopened.
    audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));

    settingsChanged = false;
    applyButton.setEnabled (false);
    // The values are remembered before opening, so a failed opening still counts as applied and
    // Apply stays disabled.
    rememberCurrentSettings();

    // The result is not used here; failures are alerted inside the opening methods.
    initialiseSniffer();
}
