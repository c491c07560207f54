/// The environment file: NAME = VALUE lines that set environment variables for every process.
///
///     # quillon.env in the user preference folder
///     QUILLON_NO_SPLASH = 1
///     QUILLON_PATH = $HOME/q;&        # "&": the variable's value before this file
///     GREETING = "a # kept"           # double quotes go, a '#' inside quotes stays
///
/// UT_EnvControl::loadEnvironmentFiles reads the main file once per process (a commented
/// template is written when there is none; QUILLON_NO_ENV_FILE turns it off) and the extra
/// files on every call. With QUILLON_NO_ENV_FILE_OVERRIDES set to a non-zero number, a file
/// does not replace a variable that the environment already holds. Line errors are reported on
/// standard error and the line is skipped.
#pragma once

#include "UT_StringArray.h"

#include <string>
#include <unordered_set>

/// Writes one entry into the process environment. Each ';'-separated entry that is exactly "&"
/// takes the variable's current value (or stays "&" when it is unset) the first time this file
/// meets the name; later "&" entries of that name in the file stay "&". Empty entries go.
/// False when the variable could not be set (see UTsetEnv).
bool UTsetEnvFileValue(const char* name, const char* value,
                       std::unordered_set<std::string>& replaced);

/// The text written as the main environment file where there is none.
const char* UTenvFileTemplate();
