#pragma once
// The sysop's commands, apart from the board's door command line:
//   quotar --help | -h          the command forms, the settings, the files; nothing opened
//   quotar --version            the name and version; nothing opened
//   quotar --ledger [--dir DIR] today's limit, the ledger's date and its callers
//   quotar --reset NAME [--dir DIR]   the caller's visits of today given back
//   quotar --limit N [--dir DIR]      the daily limit set
// The ledger commands work in the door's folder (the current one, or DIR) under the ledger lock
// the door's runs take turns on, and write through the same rewrite as the door, so they are safe
// while nodes run. Exit codes: 0 done, 1 refused (nothing written), 2 a usage fault.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// main's first step: the exit code of a sysop's command, or -1 when the arguments are a board's
// door command line (the configuration path, LOCAL, /N, /%IRQ%: the door runs as designed). A
// sysop's command is a first word that begins with "--", or "-h".
int SysopCommandMain(int argc, char** argv);
// Whether the arguments are a sysop's command (the monitor's among them), decided before anything runs.
bool IsSysopCommandLine(int argc, char** argv);

// Where the command's text goes and what the sysop's terminal shows. utf8: the locale's
// character set is UTF-8, so CP437 names are shown as their Unicode glyphs.
struct SysopTerminal {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool utf8 = false;
};
bool SysopTerminalIsUtf8();  // from the locale (LC_ALL, LC_CTYPE, LANG)

// words: the arguments after the program's name. -1: not a sysop's command. The current folder
// is the same again when it returns (--dir is entered for the command only). lockWaitMs: how long
// a node may hold the ledger lock before the command gives up (the door's own bound).
int RunSysopCommand(const std::vector<std::string_view>& words, const SysopTerminal& terminal,
                    int64_t lockWaitMs = kLockWaitMs);

// A caller's name (CP437 bytes) as the sysop's terminal can show it: with UTF-8 every byte as
// its CP437 glyph (control bytes as their pictures, NUL as U+2400); otherwise printable ASCII
// as it is and every other byte as \xNN (a backslash as \\). No byte reaches the terminal raw.
std::string ShownName(std::string_view cp437, bool utf8);
// The caller's name from the ledger's stored form (the reverse of LedgerName).
std::string CallerNameFromLedger(std::string_view stored);
// A daily limit as the sysop types it: an optional sign, digits, an optional fraction; a value
// the limit file's single-precision number holds. Nothing for anything else ("3x", "1e3", "").
std::optional<float> ParseLimit(std::string_view text);

// The program's version as --version prints it.
constexpr char kQuotarVersion[] = "3.20";
