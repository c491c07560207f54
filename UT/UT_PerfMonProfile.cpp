#include "UT_PerfMonProfile.h"

#include "UT_PerfMonEvent.h"

UT_PerfMonProfile::UT_PerfMonProfile(int32_t id, const char* title,
                                     const UT_PerfMonRecordOptions& options)
    : myId(id), myTitle(title), myOptions(options)
{
}

void UT_PerfMonProfile::start()
{
    myEntries.clear();
    myStarted = true;
    myRecording = true;
}

void UT_PerfMonProfile::addEvent(UT_PerfMonEvent* event)
{
    event->computeSelfValue();
    myEntries.append({event->getId(), UT_StringHolder(event->getLabel()),
                      UT_StringHolder(event->getObjectPath()), event->getCategory(),
                      event->getStatType(), event->getObjectType(), event->getFrame(),
                      event->getValue(), event->getSelfValue()});
}
