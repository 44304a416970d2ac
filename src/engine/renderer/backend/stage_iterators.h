#pragma once

#include <string_view>

// The ways in which Tess_End can draw a batch.

/// Every active stage through its renderer.
void Tess_StageIteratorColor();

/// Every active stage with the generic program, and with the colour and texture matrices that were computed last.
void Tess_StageIteratorPortal();

/// The stages that cast shadows, as the current light sees them.
void Tess_StageIteratorShadowFill();

/// Each lit stage once for each XY attenuation stage of the current light, added to what the colour pass drew.
void Tess_StageIteratorLighting();

/// One draw with the program and the state that the caller has set.
void Tess_StageIteratorDebug();

/// For a batch that is only read back. It is called only if that overflows, and warns.
void Tess_StageIteratorDummy();

/// What an iterator over a material's stages does first: it uploads the batch and sets the culled side.
void Tess_PrepareBatch(std::string_view iteratorName);

/// Turns polygon offset on for its own lifetime, if the batch's material asks for it.
class PolygonOffsetScope {
public:
    PolygonOffsetScope();
    ~PolygonOffsetScope();

    PolygonOffsetScope(const PolygonOffsetScope&) = delete;
    PolygonOffsetScope& operator=(const PolygonOffsetScope&) = delete;

private:
    bool enabled_;
};
