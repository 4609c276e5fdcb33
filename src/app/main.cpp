// The program: Quorvi's start (Launch.cpp) with nothing watching it.
#include "app/Launch.h"

int main(int argc, char* argv[]) {
    return quorvi::launch(argc, argv);
}
