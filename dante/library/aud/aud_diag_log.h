#pragma once

// The process-wide diagnostic log of the Dante library, for the few low-level routines
// that have no environment (and so no logger) at hand.
//
// Its levels run the other way from the environment logger's: higher is more severe.
// Its configuration is fixed: messages of level 4 (warning) and above go to standard
// error with a timestamp; lower levels are dropped.

constexpr int AUD_DIAG_NONE     = 0;
constexpr int AUD_DIAG_DEBUG    = 1;
constexpr int AUD_DIAG_INFO     = 2;
constexpr int AUD_DIAG_NOTICE   = 3;
constexpr int AUD_DIAG_WARNING  = 4;
constexpr int AUD_DIAG_ERROR    = 5;
constexpr int AUD_DIAG_CRITICAL = 6;
constexpr int AUD_DIAG_FATAL    = 7;

/** Writes "<timestamp> <level name>: <text>" (and a newline when the text has none) to
    standard error for a level of 4 or more; nothing for lower levels or an empty text. */
void aud_diag_log (int level, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

/** "No error", "Debug", "Info", "Notice", "Warning", "Error", "Critical error",
    "Fatal error"; "Undefined error" from 8 on. */
const char* aud_diag_level_name (int level);
