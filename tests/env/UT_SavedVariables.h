// A test helper that puts variables of the process environment, and the environment control's
// slots that follow them, back as they were.
#pragma once

#include <UT/UT_EnvControl.h>
#include <UT/UT_ProcessEnv.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

/// Restores the named variables of the process environment, and the slots that follow them,
/// when it goes out of scope.
class ut_SavedVariables
{
public:
    ut_SavedVariables() = default;
    ut_SavedVariables(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            save(name);
    }
    ut_SavedVariables(const ut_SavedVariables&) = delete;
    ut_SavedVariables& operator=(const ut_SavedVariables&) = delete;

    void save(const std::string& name)
    {
        if (mySaved.count(name))
            return;
        const char* value = UTgetEnv(name.c_str());
        mySaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    ~ut_SavedVariables()
    {
        for (const auto& [name, value] : mySaved)
        {
            if (value)
                UTsetEnv(name.c_str(), value->c_str());
            else
                UTunsetEnv(name.c_str());
            UT_EnvControl::updateVariable(name.c_str(), nullptr);
        }
    }

private:
    std::map<std::string, std::optional<std::string>> mySaved;
};
