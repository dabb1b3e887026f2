// The bramvel program's entry point.
#include <cstdio>

int main() {
    std::printf("bramvel (development build), built %s %s\n", __DATE__, __TIME__);
    std::printf("An engine for the Creatures games.\n\n");
    std::fprintf(stderr, "bramvel: the engine cannot run a world in this build yet.\n");
    // A non-zero exit status lets a calling script see that no world was run.
    return 1;
}
