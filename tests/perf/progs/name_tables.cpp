// Prints the codes of a few names before and after the recorder is first created, one
// "name=code" per line: the recorder's construction builds the name tables.
#include <UT/UT_PerfMonTypes.h>
#include <UT/UT_Performance.h>

#include <cstdio>

namespace
{
void print(const char* when)
{
    std::printf("%s objectType(Frames)=%d category(Cook)=%d statType(Memory)=%d stat(self_time)=%d "
                "profileKey(stats)=%d nodeKey(children)=%d statDefinitionKey(is_diff)=%d\n",
                when, UTperfMonObjectTypeFromName("Frames"), UTperfMonCategoryFromName("Cook"),
                UTperfMonStatTypeFromName("Memory"), UTperfMonStatFromName("self_time"),
                UTperfMonProfileKeyFromName("stats"), UTperfMonNodeKeyFromName("children"),
                UTperfMonStatDefinitionKeyFromName("is_diff"));
}
} // namespace

int main()
{
    print("before");
    UTperformanceInstance(true);
    print("after");
    return 0;
}
