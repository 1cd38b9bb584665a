/*
 * Posted message that hands one text to the parser's text output queue on the message thread,
 * skipped once the parser component has been deleted.
 */
#include "parser/PrintStringCallback.h"

#include "parser/PacketParser.h"
#include "views/TextComponent.h"

PrintStringCallback::PrintStringCallback (juce::Component::SafePointer<PacketParser> parserToUse, juce::String textToShow)
    : parser (std::move (parserToUse)), text (std::move (textToShow))
{
}

PrintStringCallback::~PrintStringCallback() = default;

void PrintStringCallback::messageCallback()
{
    if (auto* p = parser.getComponent())
        p->getTextOutput().addToQueue (text);
}
