/*
 * Shows a one-line bar on standard error for how far the capture layer has read into a regular
 * file. The constructor hides it unless standard error is a terminal and the path is a regular
 * file, and records the file's device, inode and size. A 250 ms timer finds the process's
 * descriptor for that same file by walking /proc/self/fd, reads its offset and draws offset
 * divided by size. finish stops the timer, draws once more and ends the line; further calls do
 * nothing.
 */
#include "render/ProgressBar.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    constexpr int redrawMilliseconds = 250;

    // "-" names standard input, not a file on disk, so it is refused before stat is tried.
    bool isRegularFile (const juce::String& path, struct stat& info)
    {
        return path != "-" && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    bool wantsBar (const juce::String& path)
    {
        struct stat info = {};
        return ::isatty (STDERR_FILENO) == 1 && isRegularFile (path, info);
    }
}

ProgressBar::ProgressBar (const juce::String& path)
    : shown (wantsBar (path)),
      startTime (juce::Time::getMillisecondCounter())
{
    if (! shown)
        return;

    // The file is stat'ed again to keep its identity; should that fail, device, inode and fileSize
    // stay 0 and timerCallback never draws.
    struct stat info = {};
    if (isRegularFile (path, info))
    {
        device = info.st_dev;
        inode = info.st_ino;
        fileSize = (juce::int64) info.st_size;
    }

    startTimer (redrawMilliseconds);
}

ProgressBar::~ProgressBar()
{
    stopTimer();
}

juce::String ProgressBar::draw (double fraction, double seconds)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    // Example: fraction 0.37 fills round(14.8) = 15 of 40 columns and shows " 37%"; 125.9 seconds
    // shows "2:05".
    const int filled = juce::roundToInt (fraction * width);
    const auto wholeSeconds = (int) seconds;

    // The leading carriage return brings the cursor back to the start of the line, so each redraw
    // overwrites the last.
    return "\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (" ", width - filled) + "] "
           + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%  "
           + juce::String (wholeSeconds / 60) + ":" + juce::String (wholeSeconds % 60).paddedLeft ('0', 2);
}

void ProgressBar::finish (bool wholeFile)
{
    if (! shown || finished)
        return;

    stopTimer();
    // Without the whole file, the bar stays at the last fraction drawn rather than jumping to
    // full.
    redraw (wholeFile ? 1.0 : lastFraction);
    std::fputs ("\n", stderr);
    finished = true;
}

void ProgressBar::timerCallback()
{
    // The file is opened by the capture layer and closed when it has been read; its number
    // may then name another file.
    if (! isTheFile (descriptor))
        descriptor = findDescriptor();

    if (descriptor < 0 || fileSize <= 0)
        return;

    // Seeking by 0 from SEEK_CUR reads the offset this process shares with the capture layer
    // without moving it.
    const auto position = ::lseek (descriptor, 0, SEEK_CUR);
    if (position >= 0)
        redraw ((double) position / (double) fileSize);
}

int ProgressBar::findDescriptor() const
{
    auto* directory = ::opendir ("/proc/self/fd");
    if (directory == nullptr)
        return -1;

    int found = -1;
    while (auto* entry = ::readdir (directory))
    {
        // atoi gives 0 for "." and "..", which isTheFile rejects, as it does every descriptor up
        // to standard error; the directory's own descriptor is skipped.
        const int candidate = std::atoi (entry->d_name);
        if (candidate != ::dirfd (directory) && isTheFile (candidate))
        {
            found = candidate;
            break;
        }
    }

    ::closedir (directory);
    return found;
}

bool ProgressBar::isTheFile (int candidate) const
{
    struct stat info = {};
    // Device and inode together name the file whatever path opened it.
    return candidate > STDERR_FILENO && ::fstat (candidate, &info) == 0
           && info.st_dev == device && info.st_ino == inode;
}

void ProgressBar::redraw (double fraction)
{
    lastFraction = fraction;
    const double seconds = (juce::Time::getMillisecondCounter() - startTime) / 1000.0;
    std::fputs (draw (fraction, seconds).toRawUTF8(), stderr);
    std::fflush (stderr);
}
