#include "parser/UpdateGraphicsCallback.h"

#include "parser/PacketParser.h"

UpdateGraphicsCallback::UpdateGraphicsCallback (juce::Component::SafePointer<PacketParser> parserToUse)
    : parser (std::move (parserToUse))
{
}

UpdateGraphicsCallback::~UpdateGraphicsCallback() = default;

void UpdateGraphicsCallback::messageCallback()
{
    if (auto* p = parser.getComponent())
        p->updateGraphics();
}
