// The entry point of a native executable and of a sandboxed module.

#include <cstdlib>

#include "standin/sdk/module.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return EXIT_FAILURE;
    return Module::Run(std::atoi(argv[1])) ? EXIT_SUCCESS : EXIT_FAILURE;
}
