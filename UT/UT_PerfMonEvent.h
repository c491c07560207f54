/// UT_PerfMonEvent: one recorded occurrence (a cook, a draw, a frame, a thread task, a memory
/// change, an error), with its names, category and types, its value and self value, and its
/// links to the events it is nested in and the events nested in it.
///
/// The recorder (UT_Performance) creates events, links them, starts and stops them and files
/// them into profiles; the measurement itself belongs to the subclasses UT_PerfMonTimedEvent
/// (milliseconds) and UT_PerfMonMemoryEvent (bytes). Events of statistic type General (error
/// messages) are plain UT_PerfMonEvent objects.
///
///     event.startEvent();          // running; the subclass takes its first measurement
///     event.stopEvent();           // stopped; every parent takes its contribution (addChild)
///     event.computeSelfValue();    // once: later calls keep the first result
///
/// An event has no lock: the recorder's locks keep operations on one event apart.
#pragma once

#include "UT_Array.h"
#include "UT_StringHolder.h"

class UT_MutableString;

#include <cstdint>

class UT_PerfMonEvent
{
public:
    /// Not running, no value, no links. Texts are shared; null or empty ones stay null.
    UT_PerfMonEvent(int32_t id, const UT_StringHolder& label, const UT_StringHolder& objectPath,
                    bool acceptsChildren, int32_t category, int32_t statType, int32_t objectType,
                    const UT_StringHolder& icon, const UT_StringHolder& detail, int32_t frame);
    virtual ~UT_PerfMonEvent();

    UT_PerfMonEvent(const UT_PerfMonEvent&) = delete;
    UT_PerfMonEvent& operator=(const UT_PerfMonEvent&) = delete;

    virtual bool isTimedEvent() const { return false; }

    /// Replaces text with the event's description: here the detail, or the sub data of the
    /// object path, followed by the object in parentheses ("message", "Memory (/scene/box)").
    /// The unit mode (0 automatic, 2 seconds, other milliseconds) is for the timed lines.
    virtual void formatLogText(int32_t unitMode, UT_MutableString& text);

    /// The two display parts of the event's names. With a detail: the object path and the
    /// detail; otherwise the object path split at a trailing brace group ('P/{S}' gives P and
    /// S). detailFirst (printed second, first) puts the object in parentheses after a blank:
    /// "S (P)"; otherwise (printed first, second) the second part goes in parentheses: "P (S)".
    /// An empty part leaves both undecorated.
    void nameParts(bool detailFirst, UT_MutableString& first, UT_MutableString& second) const;

    /// Running, then the subclass's start.
    void startEvent();
    /// The subclass's stop, not running, then addChild(this) on every parent in order.
    void stopEvent();
    /// Gives the event its value from outside: measuring is off from then on. A running event
    /// is stopped and its parents told, as by stopEvent; the measurements are released in every
    /// case.
    void stopWithValue(double value);

    void setValue(double value);
    /// The value, or 0 while none is set.
    double getValue() const { return myValueSet ? myValue : 0.0; }
    /// Stores selfValue() the first time; later calls keep that result.
    void computeSelfValue();
    /// The self value once computed, 0 before.
    double getSelfValue() const { return mySelfValueSet ? myCachedSelfValue : 0.0; }

    int32_t getId() const { return myId; }
    int32_t getFrame() const { return myFrame; }
    int32_t getCategory() const { return myCategory; }
    int32_t getStatType() const { return myStatType; }
    int32_t getObjectType() const { return myObjectType; }
    bool acceptsChildren() const { return myAcceptsChildren; }
    bool isRunning() const { return myRunning; }
    bool hasFixedValue() const { return myFixedValue; }
    /// The texts; label and object path read "" when null, icon and detail null.
    const char* getLabel() const { return myLabel.c_str(); }
    const char* getObjectPath() const { return myObjectPath.c_str(); }
    const char* getIcon() const { return myIcon.length() == 0 ? nullptr : myIcon.c_str(); }
    const char* getDetail() const
    {
        return myDetail.length() == 0 ? nullptr : myDetail.c_str();
    }
    void setObjectPath(const UT_StringHolder& path) { myObjectPath = path; }
    void setDetail(const UT_StringHolder& detail) { myDetail = detail; }

    // --- Links (not owned) -------------------------------------------------------------------------

    void addChildLink(UT_PerfMonEvent* child) { myChildren.append(child); }
    void addParentLink(UT_PerfMonEvent* parent) { myParents.append(parent); }
    UT_PerfMonEvent* getChild(int32_t i) const { return myChildren[i]; }
    UT_PerfMonEvent* getParent(int32_t i) const { return myParents[i]; }
    int32_t numChildren() const { return int32_t(myChildren.size()); }
    int32_t numParents() const { return int32_t(myParents.size()); }
    /// Removes the first link to the event, keeping the order of the rest.
    void removeChild(UT_PerfMonEvent* child);
    void removeParent(UT_PerfMonEvent* parent);
    void clearChildren() { myChildren.clear(); }
    void clearParents() { myParents.clear(); }

    /// parent->addChild(child) unless the child is still running.
    static void addChildIfStopped(UT_PerfMonEvent* parent, UT_PerfMonEvent* child);

protected:
    /// Measurement hooks; nothing in the base.
    virtual void start() {}
    virtual void stop() {}
    virtual void releaseMeasurements() {}
    /// The part of the value the children do not account for; 0 in the base.
    virtual double selfValue() { return 0.0; }
    /// Takes a stopped child's contribution; nothing in the base.
    virtual void addChild(UT_PerfMonEvent*) {}

    void tellParents();

private:
    int32_t myId;
    UT_StringHolder myLabel;
    UT_StringHolder myObjectPath;
    UT_StringHolder myIcon;
    UT_StringHolder myDetail;
    bool myAcceptsChildren;
    int32_t myFrame;
    double myValue = 0.0;
    double myCachedSelfValue = 0.0;
    bool myValueSet = false;
    bool mySelfValueSet = false;
    bool myFixedValue = false;
    int32_t myCategory;
    UT_Array<UT_PerfMonEvent*> myChildren;
    UT_Array<UT_PerfMonEvent*> myParents;
    int32_t myStatType;
    int32_t myObjectType;
    bool myRunning = false;
};
