#pragma once

#include <cstdint>
#include <span>

struct MaterialSurface;
struct Material;

// What each kind of world stage gives the material system: the per-surface values in the materials buffer, and the
// program with the per-view values before a material is drawn. Where render commands run.

/// Writes the block of stage `stage` of `surface`, a stage of `material`, into `materials`: the mapped words from
/// which the stage's block index counts. A static stage whose block holds its values already is left as it is.
void UpdateSurfaceData(std::span<uint32_t> materials, const Material& material, MaterialSurface& surface,
                       uint32_t stage);

/// Chooses the material's permutation for the view being drawn, binds it and sets the view's uniforms. False when
/// the material draws nothing in this view.
bool BindShader(const Material& material);
