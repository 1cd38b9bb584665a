#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// One held note of an open TCP connection.
struct TCPNote
{
    int32_t connectionId = -1;  // -1: no record (what a failed lookup returns)
    int32_t note = 0;           // MIDI note number held for the connection
    int32_t trafficCount = 0;   // packets counted since the last rate refresh
    float vibratoRate = 0.0f;   // Hz, for voices that play this note
};

// The held notes of open TCP connections, newest first. The nodes come from a pool allocated
// at construction, so adding and removing never allocate; when the pool is exhausted a new
// note is refused. Audio thread only.
class TCPNoteList final
{
public:
    explicit TCPNoteList (int capacity);

    // Adds a record at the front; false when every node is in use.
    bool pushFront (int connectionId, int note) noexcept;

    // The newest record of a connection, or nullptr.
    const TCPNote* findConnection (int connectionId) const noexcept;
    TCPNote* findConnection (int connectionId) noexcept
    {
        return const_cast<TCPNote*> (static_cast<const TCPNoteList&> (*this).findConnection (connectionId));
    }

    // The newest record holding a note, or nullptr.
    const TCPNote* findNote (int note) const noexcept;

    // The newest record; one whose connectionId is -1 when the list is empty.
    TCPNote newest() const noexcept { return head != nullptr ? head->value : TCPNote {}; }

    // Unlinks the newest record of a connection; false when there is none.
    bool removeConnection (int connectionId) noexcept;

    // Once a second: each record's vibrato rate becomes its packet count / 10 (at most 15 Hz),
    // and the count starts again.
    void refreshVibratoRates() noexcept;

    // Calls use (const TCPNote&) for every record, newest first.
    template <typename Use>
    void forEach (Use&& use) const
    {
        for (auto* node = head; node != nullptr; node = node->next)
            use (node->value);
    }

    int size() const noexcept { return count; }
    int capacity() const noexcept { return (int) pool.size(); }

private:
    struct Node
    {
        TCPNote value;
        Node* next = nullptr;
    };

    std::vector<Node> pool;
    Node* head = nullptr;
    Node* freeNodes = nullptr;
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE (TCPNoteList)
};
