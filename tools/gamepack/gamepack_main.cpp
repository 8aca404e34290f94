// gamepack GAME.json -o OUT [--runner PATH]
#include <cstdio>

int main(int, char**) {
    std::fprintf(stderr, "gamepack: not built yet\n");
    return 2;
}
