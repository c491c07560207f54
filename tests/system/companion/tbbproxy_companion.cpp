// A stand-in for the task-scheduler companion library with two of its five entry points, so
// that the tests can see the binding pick up what is there and fall back for the rest.
extern "C" {

__attribute__((visibility("default"))) int TBBPROXY_ScalableAllocationCommand(int command, void*)
{
    return 40 + command;
}

__attribute__((visibility("default"))) int TBBPROXY_TaskArenaExecute(void*, int (*function)(void*), void* data)
{
    return 100 + function(data);
}
}
