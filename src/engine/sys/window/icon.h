/*
 * Gives a window the icon that is built into the program.
 */
#pragma once

struct SDL_Window;

void GLimp_SetWindowIcon(SDL_Window* window);
