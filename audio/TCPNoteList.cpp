/*
 * Keeps held TCP notes in a singly linked list threaded through a fixed node pool: the free list
 * and the live list share the same nodes, and each operation moves a node between them by
 * relinking pointers. Lookups scan from the head, so the newest match wins.
 */
#include "audio/TCPNoteList.h"

namespace
{
    constexpr float maximumVibratoRate = 15.0f;
    constexpr float packetsPerVibratoHertz = 10.0f;
}

TCPNoteList::TCPNoteList (int nodeCount)
    : pool ((size_t) juce::jmax (0, nodeCount))
{
    for (auto& node : pool)
    {
        // Each node is pushed onto the free list, so the last node of the pool is handed out
        // first.
        node.next = freeNodes;
        freeNodes = &node;
    }
}

bool TCPNoteList::pushFront (int connectionId, int note) noexcept
{
    if (freeNodes == nullptr)
        return false;

    auto* node = freeNodes;
    freeNodes = node->next;
    // A fresh record starts with no traffic and no vibrato.
    node->value = { connectionId, note, 0, 0.0f };
    node->next = head;
    head = node;
    ++count;
    return true;
}

const TCPNote* TCPNoteList::findConnection (int connectionId) const noexcept
{
    for (auto* node = head; node != nullptr; node = node->next)
        if (node->value.connectionId == connectionId)
            return &node->value;

    return nullptr;
}

const TCPNote* TCPNoteList::findNote (int note) const noexcept
{
    for (auto* node = head; node != nullptr; node = node->next)
        if (node->value.note == note)
            return &node->value;

    return nullptr;
}

bool TCPNoteList::removeConnection (int connectionId) noexcept
{
    // Walking the address of each link lets the head and a middle node be unlinked by the same
    // assignment.
    for (auto** link = &head; *link != nullptr; link = &(*link)->next)
    {
        auto* node = *link;
        if (node->value.connectionId != connectionId)
            continue;

        *link = node->next;
        node->next = freeNodes;
        freeNodes = node;
        --count;
        return true;
    }

    return false;
}

void TCPNoteList::refreshVibratoRates() noexcept
{
    for (auto* node = head; node != nullptr; node = node->next)
    {
        auto& held = node->value;
        // Example: 80 packets since the last refresh give 8 Hz; 200 packets give 20, capped at 15.
        held.vibratoRate = juce::jmin (maximumVibratoRate, (float) held.trafficCount / packetsPerVibratoHertz);
        held.trafficCount = 0;
    }
}
