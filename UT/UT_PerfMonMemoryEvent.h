/// UT_PerfMonMemoryEvent: an event that measures how far the process's memory use grew while
/// it ran, in bytes (never negative), and reports as its self value the growth its memory
/// children do not account for (never negative either).
#pragma once

#include "UT_PerfMonEvent.h"

#include <cstdint>

class UT_PerfMonMemoryEvent : public UT_PerfMonEvent
{
public:
    UT_PerfMonMemoryEvent(int32_t id, const UT_StringHolder& label,
                          const UT_StringHolder& objectPath, bool acceptsChildren,
                          int32_t category, int32_t objectType, const UT_StringHolder& icon,
                          const UT_StringHolder& detail, int32_t frame);

    /// One line "   <label>   : <self bytes>     <object> (<sub data>) (Total: <memory use>)",
    /// or for an event on Frames the lines "     End Frame <frame>: <bytes>", " Unaccounted
    /// Memory: <self bytes>" and, from the third memory frame the recorder filed on, "    Average
    /// of <count>: <bytes>" of the frames' mean self value. The unit mode is not used.
    void formatLogText(int32_t unitMode, UT_MutableString& text) override;

    uint64_t getStartMemory() const { return myStartMemory; }
    uint64_t getEndMemory() const { return myEndMemory; }
    uint64_t getChildrenMemory() const { return myChildrenMemory; }

protected:
    void start() override;
    void stop() override;
    double selfValue() override;
    /// A memory child adds its value to the children's memory.
    void addChild(UT_PerfMonEvent* child) override;

private:
    uint64_t myStartMemory = 0;
    uint64_t myEndMemory = 0;
    uint64_t myChildrenMemory = 0;
};
