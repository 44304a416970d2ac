#pragma once

/// Adds to the view being built the surfaces of each entity that it may show. Drops on an unknown type.
void R_AddEntitySurfaces();
