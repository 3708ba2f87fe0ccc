#pragma once
// What `calligo` exit codes mean; the help text lists them.

namespace calligo::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;     // a bad option, value or request file
inline constexpr int kExitNoReply = 3;   // the host ran but wrote no reply
inline constexpr int kExitHost = 4;      // the host could not be started, crashed or timed out
inline constexpr int kExitFile = 5;      // a file could not be read or written
inline constexpr int kExitInternal = 70; // a fault in calligo itself

inline constexpr const char* kExitCodesHelp =
    "Exit codes:\n"
    "  0  done\n"
    "  2  bad option, value or request file (the message names it)\n"
    "  3  the host ran but wrote no reply (the message lists likely causes)\n"
    "  4  the host could not be started, crashed or did not finish in time\n"
    "  5  a file could not be read or written\n"
    " 70  a fault in calligo itself\n";

}  // namespace calligo::cli
