// The game data reader with compressed and scrambled sub-streams stored as
// they stand (see fuzz_gamedata.cpp).
#define FUZZ_PLAIN_SUBSTREAMS true
#include "tests/fuzz/fuzz_gamedata.cpp"
