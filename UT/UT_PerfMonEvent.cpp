/*
 * Runs an event from start to stop, keeps its value and self value, and builds its display names.
 * The start and stop calls wrap the subclass's measurement hooks, and a stop ends by handing the
 * event to the addChild of its parents. Links are plain pointers in two separate arrays, so the
 * parent's and the child's side of a link must be added and removed separately.
 */
#include "UT_PerfMonEvent.h"

#include "UT_MutableString.h"
#include "UT_PerfMonStatNames.h"

UT_PerfMonEvent::UT_PerfMonEvent(int32_t id, const UT_StringHolder& label,
                                 const UT_StringHolder& objectPath, bool acceptsChildren,
                                 int32_t category, int32_t statType, int32_t objectType,
                                 const UT_StringHolder& icon, const UT_StringHolder& detail,
                                 int32_t frame)
    : myId(id), myLabel(label), myObjectPath(objectPath), myIcon(icon), myDetail(detail),
      myAcceptsChildren(acceptsChildren), myFrame(frame), myCategory(category),
      myStatType(statType), myObjectType(objectType)
{
}

UT_PerfMonEvent::~UT_PerfMonEvent() = default;

void UT_PerfMonEvent::startEvent()
{
    myRunning = true;
    start();
}

void UT_PerfMonEvent::tellParents()
{
    for (int64_t i = 0; i < myParents.size(); ++i)
        myParents[i]->addChild(this);
}

void UT_PerfMonEvent::stopEvent()
{
    // The measurement is finished and the flag cleared before the parents are told, so their
    // addChild sees a stopped event.
    stop();
    myRunning = false;
    tellParents();
}

void UT_PerfMonEvent::stopWithValue(double value)
{
    // The value is in place before tellParents runs, so a parent's addChild can already read it
    // through getValue.
    myValue = value;
    myValueSet = true;
    myFixedValue = true;
    if (myRunning)
    {
        stop();
        myRunning = false;
        tellParents();
    }
    // Comes last, because stop and the parents' addChild run before it and may still need the
    // measurements.
    releaseMeasurements();
}

void UT_PerfMonEvent::setValue(double value)
{
    myValue = value;
    myValueSet = true;
}

void UT_PerfMonEvent::computeSelfValue()
{
    // A flag is tested and not the value, since 0 is a valid result.
    if (mySelfValueSet)
        return;
    myCachedSelfValue = selfValue();
    mySelfValueSet = true;
}

namespace
{
void removeFirst(UT_Array<UT_PerfMonEvent*>& links, UT_PerfMonEvent* event)
{
    for (int64_t i = 0; i < links.size(); ++i)
        if (links[i] == event)
        {
            links.removeAt(i);
            return;
        }
}
} // namespace

void UT_PerfMonEvent::removeChild(UT_PerfMonEvent* child)
{
    removeFirst(myChildren, child);
}

void UT_PerfMonEvent::removeParent(UT_PerfMonEvent* parent)
{
    removeFirst(myParents, parent);
}

void UT_PerfMonEvent::addChildIfStopped(UT_PerfMonEvent* parent, UT_PerfMonEvent* child)
{
    // A running child is left out here because its own stopEvent reports to its linked parents
    // later; adding it now would count it twice.
    if (!child->isRunning())
        parent->addChild(child);
}

void UT_PerfMonEvent::nameParts(bool detailFirst, UT_MutableString& first,
                                UT_MutableString& second) const
{
    if (const char* detail = getDetail())
    {
        first.assign(getObjectPath());
        second.assign(detail);
    }
    else
        UTperfMonSplitSubData(getObjectPath(), first, second);

    if (detailFirst)
    {
        // With path "/scene/box" and detail "Memory", second becomes "Memory " and first
        // "(/scene/box)". The blank goes on the part that is printed first.
        if (first.isEmpty() || second.isEmpty())
            return;
        second.append(' ');
        first.prepend('(');
        first.append(')');
    }
    else
    {
        if (second.isEmpty())
            return;
        if (!first.isEmpty())
            first.append(' ');
        second.prepend('(');
        second.append(')');
    }
}

void UT_PerfMonEvent::formatLogText(int32_t, UT_MutableString& text)
{
    UT_MutableString first, second;
    nameParts(true, first, second);
    text.printf("%s%s", second.c_str(), first.c_str());
}
