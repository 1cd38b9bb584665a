/*
 * Posted message that asks the parser, if its component still exists, to take and show the waiting
 * text batch.
 */
#include "parser/TextBatchCallback.h"

#include "parser/PacketParser.h"

TextBatchCallback::TextBatchCallback (juce::Component::SafePointer<PacketParser> parserToUse)
    : parser (std::move (parserToUse))
{
}

TextBatchCallback::~TextBatchCallback() = default;

void TextBatchCallback::messageCallback()
{
    if (auto* p = parser.getComponent())
        p->deliverTextBatch();
}
