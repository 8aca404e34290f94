#pragma once
// The runner's exit statuses: how a run ended, for the scripts and test runs
// that start games. Every way out of the program uses one of these.
enum : int {
    kExitNormal = 0,       // the game ended (game_end, Esc, the close button, a stop request)
    kExitFailedStart = 1,  // the game could not be loaded, prepared or started (its message was shown)
    kExitAborted = 2,      // an error's report aborted the game (Abort chosen, the abort-on-error setting)
    kExitDamaged = 3,      // the game data block failed its check: the program ends at once, without output
    kExitFatal = 4,        // a fatal error ended the game (an error whose report always aborts)
};
