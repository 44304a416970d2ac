#pragma once

/// "listImages [filter]": prints a table of the images, and an estimate of the memory that they take.
void R_ListImages_f();
