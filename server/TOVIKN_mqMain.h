/// The entry function of the message-queue server `tovik_mq`.
///
/// It reads the command line, installs the force-stop and fatal-signal callbacks, redirects the
/// standard streams to a log file when asked, starts the one server of the process (and its
/// HTTP front end with -w), prints the banner, writes the connection file and then waits until
/// the server leaves the running state (an idle shutdown or an accepted remote kill):
///
///     int main(int argc, char** argv) { return TOVIKN_mqMain(argc, argv); }
///
///     tovik_mq -i 127.0.0.1 -p 0 -c /tmp/mq.conn
///     TOVIK_MQ 127.0.0.1 40187 40187 0
///     ## Message Queue Server Running
///
/// Exit codes: 0 after a normal stop; 1 for a bad command line, a log file that cannot be opened
/// and both signal callbacks; otherwise the code of a failed start of the server or of its HTTP
/// front end (POSIX keeps its low 8 bits: 406 is seen as 150).
#pragma once

class TOVIKN_MQRelay;
class UT_Args;

/// Runs the server with the program's argument words; returns the exit code of a normal stop
/// (0). Every other end of the process leaves through UTexitProcess or exit.
int TOVIKN_mqMain(int argc, char** argv);

/// Writes the usage text, with the program name of the parsed arguments, to standard error and
/// ends the process with exit code 1.
[[noreturn]] void TOVIKN_printUsage(const UT_Args& args);

/// The callback of the hang-up, interrupt, quit and terminate signals: writes "Force stopping
/// server!", stops the running server and ends the process with exit code 1.
void TOVIKN_onForceStop();

/// The callback of the fault signals (illegal instruction, arithmetic fault, segmentation fault,
/// abort): writes "Fatal error!" and ends the process with exit code 1.
void TOVIKN_onFatalSignal();

/// The one server of the process, or null.
TOVIKN_MQRelay* TOVIKN_getServer();

/// Makes the server the process-wide one; a previous one is stopped and deleted first.
void TOVIKN_setServer(TOVIKN_MQRelay* server);
