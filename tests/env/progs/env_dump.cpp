// Prints every slot of the environment control as the process loaded it, one per line:
//   int INDEX VALUE      on/off and integer slots
//   float INDEX VALUE    float slots, as hexadecimal floating point (exact)
//   string INDEX =TEXT   string slots with a value; "string INDEX -" for a null slot
// Slots of indexes that carry no variable are left out.
#include <UT/UT_EnvControl.h>

#include <cstdio>

int main()
{
    const UT_EnvControl* env = UT_EnvControl::instance();
    for (int32_t i = 0; i < UT_ENV_INT_SLOTS; ++i)
        if (UTenvIntIndexHasVariable(i))
            std::printf("int %d %d\n", i, env->intValues[i]);
    for (int32_t i = 0; i < UT_ENV_FLOAT_SLOTS; ++i)
        std::printf("float %d %a\n", i, static_cast<double>(env->floatValues[i]));
    for (int32_t i = 0; i < UT_ENV_STRING_SLOTS; ++i)
    {
        if (!UTenvStringIndexHasVariable(i))
            continue;
        if (const char* text = env->stringValues[i])
            std::printf("string %d =%s\n", i, text);
        else
            std::printf("string %d -\n", i);
    }
    return 0;
}
