#include "UT_ThreadSet.h"

#include "UT_NTThread.h"
#include "UT_ThreadLimits.h"

UT_ThreadSet::UT_ThreadSet(int32_t count, bool allowInline)
{
    if (count <= 0)
        count = UTmaxWorkerThreads();
    if (count == 1 && allowInline)
    {
        myThreads.append(new UT_NullThread());
        return;
    }
    myThreads.raiseCapacity(count);
    for (int32_t i = 0; i < count; ++i)
        myThreads.append(UTnewOSThread(1, true));
}

UT_ThreadSet::~UT_ThreadSet()
{
    destroyAll(false);
}

void UT_ThreadSet::launchAll()
{
    if (!myJob)
        return;
    const int32_t stackSize = UTdefaultThreadStackSize();
    char* data = static_cast<char*>(myData);
    for (int64_t i = myThreads.size() - 1; i >= 0; --i, data += myDataStride)
        myThreads[i]->launch(myJob, data, stackSize);
}

void UT_ThreadSet::setReusableAll(int reusable)
{
    for (int64_t i = myThreads.size() - 1; i >= 0; --i)
        myThreads[i]->setReusable(reusable);
}

int UT_ThreadSet::waitAll(bool wait)
{
    if (wait)
    {
        for (int64_t i = myThreads.size() - 1; i >= 0; --i)
            myThreads[i]->waitForJobState(0);
        return 0;
    }
    for (UT_Thread* thread : myThreads)
        if (thread->isAlive(false))
            return 1;
    return 0;
}

int UT_ThreadSet::stopAll()
{
    const int32_t stackSize = UTdefaultThreadStackSize();
    for (UT_Thread* thread : myThreads)
    {
        if (!thread)
            continue;
        // An idle body wakes for the null job, finds nothing to run and leaves.
        thread->setReusable(0);
        thread->launch(nullptr, nullptr, stackSize);
    }
    for (UT_Thread* thread : myThreads)
        if (thread && thread->jobState() == 1)
            return 0;
    return 1;
}

void UT_ThreadSet::destroyAll(bool force)
{
    if (force)
    {
        for (UT_Thread* thread : myThreads)
            if (thread)
                thread->terminate();
    }
    else
        stopAll();
    for (UT_Thread* thread : myThreads)
        delete thread;
    myThreads.clear();
    myThreads.changeCapacity(0);
}

UT_Thread* UT_ThreadSet::at(int32_t i) const
{
    return i >= 0 && i < count() ? myThreads[i] : nullptr;
}
