/*
 * Appends simple shapes to the current batch: quads, tetrahedra, boxes and ready-made triangle
 * lists. The shapes first check that the batch has room, then write indexes and vertices in the
 * form the rest of the batch uses; a later draw puts them on screen. Tess_InstantQuad differs: it
 * discards the batch, draws a quad from the static buffers at once and leaves the batch empty.
 */
#include "engine/renderer/backend/stamps.h"

#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/tess.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/errors.h"
#include "engine/renderer/gl/state.h"
#include "engine/renderer/glsl/shader.h"

namespace {

// Two triangles that share the edge from corner 1 to corner 3, numbered from the quad's first
// vertex.
constexpr uint32_t QUAD_INDEXES[] = {0, 1, 3, 3, 1, 2};
const Vec2 QUAD_TEX_COORDS[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Three corners for each of the four faces: 0 1 2, 3 0 1, 3 1 2 and 3 2 0.
constexpr int TETRAHEDRON_CORNERS[] = {0, 1, 2, 3, 0, 1, 3, 1, 2, 3, 2, 0};

/// As Bounds::Corner numbers them.
constexpr int BOX_FACES[6][4] = {{0, 2, 6, 4}, {5, 7, 3, 1}, {4, 6, 7, 5}, {1, 3, 2, 0}, {0, 4, 5, 1}, {3, 7, 6, 2}};

void AddQuad(const std::array<Vec3, 4>& corners, const qtangent_t& qtangent, const Color::Color& color) {
    // Room for the whole quad is checked before anything is added, so that it is not split.
    Tess_CheckOverflow(4, 6);
    Tess_AddIndexes(QUAD_INDEXES);
    const std::array packed = Tess_PackColor(Color::ToBytes(color));
    for (size_t i = 0; i < corners.size(); i++)
        Tess_AddVertex({corners[i], packed, qtangent, Vec4(QUAD_TEX_COORDS[i], 0, 0)});
}

} // namespace

// The vectors left and up are half extents: a left of length 8 makes a quad 16 wide. The corners
// start at the upper left and go by way of the upper right, to match the texture coordinates. The
// normal points against the view direction, towards the viewer.
void Tess_AddQuadStampExt(Vec3 origin, Vec3 left, Vec3 up, const Color::Color& color) {
    GLimp_LogComment("--- Tess_AddQuadStampExt ---\n");
    AddQuad({origin + left + up, origin - left + up, origin - left - up, origin + left - up},
            R_TBNtoQtangents(left, up, -backEnd.viewParms.orientation.axis[0]), color);
}

void Tess_AddQuadStampExt2(const std::array<Vec3, 4>& corners, const Color::Color& color) {
    GLimp_LogComment("--- Tess_AddQuadStampExt2 ---\n");
    // For corners in clockwise order as seen from the front, this points to the front. The first
    // three corners decide the normal and tangents; the fourth is taken to lie in their plane.
    const Vec3 normal = Normalize(glm::cross(corners[2] - corners[0], corners[1] - corners[0]));
    const Tangents frame =
        R_CalcTangents(corners[0], corners[1], corners[2], QUAD_TEX_COORDS[0], QUAD_TEX_COORDS[1], QUAD_TEX_COORDS[2]);
    AddQuad(corners, R_TBNtoQtangents(frame.tangent, frame.binormal, normal), color);
}

void Tess_AddTetrahedron(const std::array<Vec3, 4>& corners, const Color::Color& color) {
    Tess_CheckOverflow(std::size(TETRAHEDRON_CORNERS), std::size(TETRAHEDRON_CORNERS));
    const std::array packed = Tess_PackColor(Color::ToBytes(color));
    for (const int corner : TETRAHEDRON_CORNERS) {
        // The index is the number the next vertex will get, so it must be written before that
        // vertex is added. Faces share no vertices, which makes 12 of each.
        tess.indexArray[tess.numIndexes++] = tess.numVertexes;
        Tess_AddVertex({corners[corner], packed, QTANGENT_IDENTITY, Vec4(0)});
    }
}

void Tess_AddCube(Vec3 position, Vec3 minOffset, Vec3 maxOffset, const Color::Color& color) {
    const Bounds box{position + minOffset, position + maxOffset};
    // Faces are added as separate quads with their own normals, so a box takes 24 vertices and 36
    // indexes.
    for (const auto& face : BOX_FACES) {
        Tess_AddQuadStampExt2({box.Corner(face[0]), box.Corner(face[1]), box.Corner(face[2]), box.Corner(face[3])},
                              color);
    }
}

void Tess_SurfaceVertsAndTris(std::span<const srfVert_t> verts, std::span<const srfTriangle_t> triangles) {
    // The saturating casts keep an oversized count from wrapping round to a small one that would
    // pass the check.
    Tess_CheckOverflow(SaturateCast<uint32_t>(verts.size()), SaturateCast<uint32_t>(3 * triangles.size()));
    for (const srfTriangle_t& triangle : triangles)
        Tess_AddIndexes(triangle.indexes);
    for (const srfVert_t& vert : verts)
        Tess_AddVertex({vert.xyz, vert.lightColor, vert.qtangent, Vec4(vert.st, vert.lightmap)});
}

void Tess_InstantQuad(GLShader& program, float x, float y, float width, float height) {
    GLimp_LogComment("--- Tess_InstantQuad ---\n");
    Tess_Clear();

    // Scales first and then moves, so the point (1, 1) lands on (x + width, y + height). The
    // matrix stays loaded afterwards, so a caller that needs the old one must load it again.
    Mat4 modelView(1);
    modelView[0][0] = width;
    modelView[1][1] = height;
    modelView[3] = {x, y, 0, 1};
    GL_LoadModelViewMatrix(modelView);
    // The product is read from the state, so it has to follow the load above.
    program.Set(u_ModelViewProjectionMatrix, glState.ModelViewProjectionMatrix());

    R_BindVBO(trBuffers.genericVBO);
    R_BindIBO(trBuffers.genericIBO);
    Tess_SurfaceVBO(trBuffers.genericVBO, trBuffers.genericIBO, trBuffers.genericIBO->indexCount, 0);
    GL_VertexAttribsState(ATTR_POSITION | ATTR_TEXCOORD | ATTR_COLOR);
    Tess_DrawElements();
    GL_CheckErrors();
    Tess_Clear();
}
