/// UT_PerfMonProfile: a recording of performance events under one title and one set of
/// recording switches.
///
/// This is the profile's least form: it keeps its identity, its switches and its started and
/// recording state, and files every event handed to it as one entry (names, kinds, frame,
/// value and self value). Statistics trees, reports and files come with the complete profile.
#pragma once

#include "UT_Array.h"
#include "UT_PerfMonTypes.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_PerfMonEvent;

class UT_PerfMonProfile
{
public:
    /// What addEvent keeps of an event.
    struct Entry
    {
        int32_t id;
        UT_StringHolder label;
        UT_StringHolder objectPath;
        int32_t category;
        int32_t statType;
        int32_t objectType;
        int32_t frame;
        double value;
        double selfValue;
    };

    UT_PerfMonProfile(int32_t id, const char* title, const UT_PerfMonRecordOptions& options);

    int32_t getId() const { return myId; }
    const char* getTitle() const { return myTitle.c_str(); }
    const UT_PerfMonRecordOptions& recordOptions() const { return myOptions; }
    void setRecordOptions(const UT_PerfMonRecordOptions& options) { myOptions = options; }

    /// Clears the entries; started and recording.
    void start();
    /// Not started.
    void stop() { myStarted = false; }
    bool isStarted() const { return myStarted; }
    void setRecording(bool on) { myRecording = on; }
    bool isRecording() const { return myRecording; }
    /// Started and recording: only an active profile takes events and counts as a recorder.
    bool isActive() const { return myStarted && myRecording; }

    /// Files a stopped event: computes its self value and keeps an entry of it.
    void addEvent(UT_PerfMonEvent* event);

    int64_t entryCount() const { return myEntries.size(); }
    const Entry& entry(int64_t i) const { return myEntries[i]; }

private:
    int32_t myId;
    UT_StringHolder myTitle;
    UT_PerfMonRecordOptions myOptions;
    bool myStarted = false;
    bool myRecording = false;
    UT_Array<Entry> myEntries;
};
