#pragma once
// The archivers that put a closed packet into a bundle of the outbound
// area. Each is run directly (no shell), found on PATH, argument by
// argument, with its standard input and output on the null device so
// that no prompt can hold up an unattended run and its chatter stays out
// of the console window:
//
//   Z       zip -m -j <bundle> <packet>     (moves the packet in, no path)
//   R       arj m -e -y <bundle> <packet>   (moves it in, no path, no prompt)
//   A, X    arc m <bundle> <packet>         (moves it in)
//
// L and P name packers that this system has none of; N and O are no
// compression at all (plain packets, send_plain.h).

#include <optional>
#include <string>
#include <vector>

#include "scan/scan_run.h"

namespace tw::scan {

// The compression letter as configured, upper-cased.
char CompressionOf(char arcTyp);

// True for N and O: the hub gets plain packets.
bool IsPlainPacketType(char arcTyp);

// The program and arguments that move packet into bundle, or none when
// the letter names no archiver of this system.
std::optional<std::vector<std::string>> PackCommand(char arcTyp, const std::string& bundle,
                                                    const std::string& packet);

// Moves packet into bundle with the archiver of the letter. Logs '*'
// "Using " with the command as run (program and arguments joined by
// blanks). Returns 0 when the archiver ended with exit code 0. Otherwise
// -1, nothing more done, the packet left where it is:
//  - a letter without an archiver here: '-' "Config error: Invalid
//    compression type"; for L and P '-' "Compression failure: " saying
//    which packer is missing; nothing runs;
//  - the archiver cannot be started or ends with another exit code: the
//    command and the reason on the console, '-' "Compression failure: "
//    with the reason.
int RunCompression(ScanRun& run, const std::string& bundle, const std::string& packet,
                   char arcTyp);

}  // namespace tw::scan
