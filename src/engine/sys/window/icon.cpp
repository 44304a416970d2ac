/*
 * Draws the window's icon from a text picture, so that no image file is needed.
 * GLimp_SetWindowIcon enlarges the picture into a pixel array on the stack, with Paint turning
 * each character into a colour, and lends that array to SDL as a surface.
 */
#include "engine/sys/window/icon.h"

#include <SDL.h>

#include <array>
#include <string_view>

namespace {

constexpr int ICON_SIZE = 32;
constexpr int PICTURE_SIZE = 16;

// A gate tower with a lit arch; each character is 2x2 pixels.
constexpr std::string_view PICTURE[PICTURE_SIZE] = {
    "                ", //
    " ###  ####  ### ", //
    " ###  ####  ### ", //
    " ############## ", //
    " ############## ", //
    "  ============  ", //
    "   ##########   ", //
    "   ##########   ", //
    "   ####**####   ", //
    "   ###****###   ", //
    "   ##******##   ", //
    "   ##******##   ", //
    "   ##******##   ", //
    "   ##******##   ", //
    " ============== ", //
    "                ", //
};

using Rgba = std::array<Uint8, 4>;

// Any other character, such as the blank, gives four zeros: a fully transparent pixel.
constexpr Rgba Paint(char symbol) {
    switch (symbol) {
    case '#': return {142, 152, 168, 255};
    case '=': return {78, 86, 102, 255};
    case '*': return {255, 176, 48, 255};
    default: return {};
    }
}

} // namespace

void GLimp_SetWindowIcon(SDL_Window* window) {
    constexpr int SCALE = ICON_SIZE / PICTURE_SIZE;

    std::array<Rgba, ICON_SIZE * ICON_SIZE> pixels;
    for (int y = 0; y < ICON_SIZE; y++) {
        // Pixel x=5, y=3 takes its colour from row 1, column 2 of the picture.
        for (int x = 0; x < ICON_SIZE; x++)
            pixels[y * ICON_SIZE + x] = Paint(PICTURE[y / SCALE][x / SCALE]);
    }

    // The surface borrows `pixels` without copying, so the array must outlive it.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), ICON_SIZE, ICON_SIZE, 8 * sizeof(Rgba),
                                                           ICON_SIZE * sizeof(Rgba), SDL_PIXELFORMAT_RGBA32);
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
