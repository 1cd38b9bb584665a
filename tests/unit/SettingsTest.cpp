/*
 * Checks the settings page's layout: a page title and three section titles, all centred, above the
 * audio device selector and the network, graphics and other-programs panels, stacked in one
 * column. The page is built from the shared program parts and laid out at two sizes to show the
 * column follows the width and not the height.
 */
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include "pages/GraphicsSettingsComponent.h"
#include "pages/NetworkSettingsComponent.h"
#include "pages/OtherProgramsComponent.h"
#include "pages/SettingsComponent.h"
#include "support/ComponentTestSupport.h"
#include "support/ProgramParts.h"
#include "support/TestResources.h"

TEST (SettingsPage, StacksItsTitledSectionsInOneColumnThatFollowsTheWidth)
{
    AlertRecorder alerts;
    ProgramParts parts;
    SettingsComponent page { parts.audio, parts.sniffer, parts.parser, parts.packetGraphics, testResourcesDirectory() };

    std::vector<juce::Label*> titles;
    // Titles are the labels placed directly on the page and attached to no control, so captions
    // inside the panels are left out; they are checked in the order the page holds them.
    for (auto* label : findDescendants<juce::Label> (page))
        if (label->getParentComponent() == &page && label->getAttachedComponent() == nullptr)
            titles.push_back (label);
    ASSERT_EQ (titles.size(), 4u);

    const char* texts[] = { "Settings", "Audio Settings", "Network Settings", "Graphics Settings" };
    for (size_t i = 0; i < titles.size(); ++i)
    {
        EXPECT_EQ (titles[i]->getText(), texts[i]);
        EXPECT_EQ (titles[i]->getJustificationType(), juce::Justification::centred);
    }
    EXPECT_EQ (titles[0]->getFont().getHeight(), 25.0f);
    EXPECT_FALSE (titles[0]->getFont().isBold());

    juce::Component* audioSelector = &findDescendant<juce::AudioDeviceSelectorComponent> (page);
    juce::Component* network = &findDescendant<NetworkSettingsComponent> (page);
    juce::Component* graphics = &findDescendant<GraphicsSettingsComponent> (page);
    juce::Component* otherPrograms = &findDescendant<OtherProgramsComponent> (page);

    struct Row
    {
        juce::Component* child;
        int y;
        int height;
    };
    // Fixed offsets from the top, e.g. the first section title at 57 with height 24 and the audio
    // selector starting at 87, 6 below it.
    const Row rows[] = { { titles[0], 15, 24 }, { titles[1], 57, 24 }, { audioSelector, 87, 168 }, { titles[2], 264, 24 }, { network, 294, 204 }, { titles[3], 507, 24 }, { graphics, 537, 135 }, { otherPrograms, 675, 48 } };

    // The column runs from 10 % to 90 % of the width; the rows never move with the height.
    struct Size
    {
        int width, height, columnX, columnWidth;
    };
    // Column x is 10 % of the width and its width 80 %: 570 gives 57 and 456, 300 gives 30 and
    // 240; the heights 723 and 400 must not change any row.
    for (const auto& size : { Size { 570, 723, 57, 456 }, Size { 300, 400, 30, 240 } })
    {
        SCOPED_TRACE (size.width);
        page.setSize (size.width, size.height);
        for (const auto& row : rows)
        {
            // The height is replaced by the expected one before comparing, so the selector's
            // self-chosen height does not hide a wrong x, y or width.
            EXPECT_EQ (row.child->getBounds().withHeight (row.height),
                       juce::Rectangle<int> (size.columnX, row.y, size.columnWidth, row.height));
            // The device selector fits its own height to the controls it shows.
            if (row.child != audioSelector)
            {
                EXPECT_EQ (row.child->getHeight(), row.height);
            }
        }
    }
}
