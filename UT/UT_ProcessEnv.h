/// The process environment and the once-per-process start-up.
///
/// The layer between the library and the process environment block. Reads go straight to the
/// runtime's getenv; every write (set, unset, put) is serialised by one process-wide mutex and
/// goes through setenv/unsetenv, so the environment never points at a caller's buffer.
///
/// The start-up runs once per process before the configuration is read: it sets the version
/// variable, finds the installation root (the parent of the folder named "bin" that holds this
/// library or, failing that, the executable), fills in the variables derived from the root,
/// puts the two bin folders in front of PATH when the root was found here, removes
/// PYTHONSTARTUP and starts the network.
///
///     UTstartupProcessEnvironment();          // every later call returns at once
///     const char* root = UTgetEnv("QROOT");   // "/opt/quillon" for /opt/quillon/bin/prog
///     UTsetEnv("QUILLON_TEMP_DIR", "/tmp/q");
///     UTunsetEnv("PYTHONPATH");
///
/// The system cannot hold an empty value: setting a variable to "" (or to null) removes it.
#pragma once

/// The version written into QUILLON_VERSION by the start-up (major.minor.build).
inline constexpr const char* UT_PROCESS_VERSION = "19.0.622";

/// The value of a variable of the process environment, or null when it is not set. The text
/// belongs to the environment: it stays valid until the variable is next written. No lock.
const char* UTgetEnv(const char* name);

/// The runtime's environment array: "NAME=value" texts, ended by a null pointer.
char** UTenviron();

/// Applies one "NAME=value" assignment: the variable takes the text after the first '='; an
/// empty value removes it. A text without '=' or with an empty name changes nothing.
void UTputEnv(const char* assignment);

/// Sets a variable; a null or empty value removes it. True when the environment holds the
/// value (or no longer holds the variable); false, with the variable as it was, when the
/// system has no memory to store it (errno ENOMEM), and for a null or empty name or one
/// holding '=', which change nothing.
bool UTsetEnv(const char* name, const char* value);

/// Removes a variable; one that is not set stays unset. A null or empty name does nothing.
void UTunsetEnv(const char* name);

/// Copies a folder named in the system registry into a variable and adds it to PATH. This
/// system has no registry: a variable that is already set gives 1 at once, otherwise the key
/// is not found and the result is 2 (the not-found code); nothing is written.
int UTsetEnvFromRegistry(const char* name, const char* subKey, const char* valueName,
                         const char* pathSuffix);

/// Starts the network once per process (running the environment start-up first): true when
/// the machine's own host name can be read and resolves to an IPv4 address. The answer of the
/// first call holds for the life of the process; it is never retried.
bool UTstartupNetwork();

/// The once-per-process environment start-up described above. Only the first call works; the
/// later ones return at once, whatever the environment holds by then.
void UTstartupProcessEnvironment();

/// Creates every missing folder of a '/'-separated path, parents first. The part up to and
/// including the first ':' (a drive) and, for a path that starts with "//", the server and
/// share names are never created. A trailing '/' ends the work after the last folder. mode is
/// not used: folders get the default permissions. False for a null path, or when a part of
/// the path is neither an existing folder nor can be created.
bool UTcreateDirectories(const char* path, int mode);
