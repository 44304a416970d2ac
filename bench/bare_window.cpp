// The yardstick of the start benchmark: the least that a program must do to show a frame in a GL window of this size.

#include <cstdio>
#include <cstdlib>

#include <SDL.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;
    for (SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE})
        SDL_GL_SetAttribute(channel, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
        return std::fprintf(stderr, "%s\n", SDL_GetError()), 1;
    SDL_GL_SwapWindow(window);
    std::puts("swapped");
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
