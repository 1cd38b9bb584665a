/*
 * Tests how findResourcesDirectory picks the resources folder from an executable's path. A
 * bundle's Contents/Resources/resources folder is used when it exists; without it the answer is
 * the resources folder eight directories above the executable, returned whether or not it exists.
 * The last test runs the lookup on the running test binary itself.
 */
#include <gtest/gtest.h>

#include "app/ResourceDirectory.h"

namespace
{
    // A scratch folder with an executable placed at a relative path.
    struct Layout
    {
        // TemporaryFile yields a fresh unused path; the constructor turns it into a directory and
        // the destructor removes it with everything placed inside.
        juce::TemporaryFile scratch { "quorbel-layout" };
        juce::File root = scratch.getFile();

        Layout() { root.createDirectory(); }
        ~Layout() { root.deleteRecursively(); }

        // Creates the missing parent folders and writes a small executable script, so the
        // executable path really exists.
        juce::File place (const juce::String& relativePath) const
        {
            auto file = root.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("#!/bin/sh\n");
            file.setExecutePermission (true);
            return file;
        }
    };
}

TEST (ResourceDirectory, BundleResourcesFolderIsUsedWhenItExists)
{
    Layout layout;
    const auto executable = layout.place ("Quorbel.app/Contents/MacOS/quorbel");
    const auto resources = layout.root.getChildFile ("Quorbel.app/Contents/Resources/resources");
    ASSERT_TRUE (resources.createDirectory());

    EXPECT_EQ (findResourcesDirectory (executable), resources);
}

TEST (ResourceDirectory, WithoutTheBundleFolderTheFolderEightLevelsUpIsUsedUnchecked)
{
    struct Case
    {
        const char* executable;
        const char* madeFolder;
        const char* expected;
    };
    // Eight levels up from "a/b/c/d/e/f/g/bin/quorbel" counts bin, g, f, e, d, c, b, a, so the
    // fallback is "a/resources".
    const Case cases[] = {
        // No Resources folder at all.
        { "a/b/c/d/e/f/g/bin/quorbel", nullptr, "a/resources" },
        // A bundle's Resources folder without the lower-case resources inside does not count.
        { "x/y/z/w/v/Quorbel.app/Contents/MacOS/quorbel", "x/y/z/w/v/Quorbel.app/Contents/Resources", "x/resources" },
        // Only "Resources/resources" counts as the first candidate, not "resources/resources".
        { "p/q/r/s/t/u/build/bin/quorbel", "p/q/r/s/t/u/build/resources/resources", "p/resources" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.executable);
        Layout layout;
        const auto executable = layout.place (c.executable);
        if (c.madeFolder != nullptr)
        {
            ASSERT_TRUE (layout.root.getChildFile (c.madeFolder).createDirectory());
        }

        const auto found = findResourcesDirectory (executable);
        EXPECT_EQ (found, layout.root.getChildFile (c.expected));
        // The fallback is returned without checking that it exists; none of these layouts creates
        // it.
        EXPECT_FALSE (found.exists());
    }
}

TEST (ResourceDirectory, TheRunningExecutableFindsTheBuildTreeResources)
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // In the build tree the executable's grandparent holds Resources/resources, the same place a
    // bundle would use.
    const auto expected = executable.getParentDirectory().getParentDirectory().getChildFile ("Resources/resources");

    EXPECT_EQ (findResourcesDirectory(), expected);
    // findResourceFile resolves its relative path inside the directory found above.
    EXPECT_TRUE (findResourceFile ("images/info.png").existsAsFile());
}
