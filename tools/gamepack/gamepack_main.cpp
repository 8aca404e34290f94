// gamepack GAME.json -o OUT [--runner PATH]: packs a game description into a
// copy of the runner.
#include "tools/gamepack/Gamepack.h"

int main(int argc, char** argv) { return Gamepack_Main(argc, argv); }
