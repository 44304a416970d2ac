/*
 * Turns points and corners into map surfaces by working out their normals, texture coordinates and
 * triangles. Faces get one flat normal, while patches and soups start with none and have theirs
 * averaged from the triangles around each vertex. Textures of faces and soups are laid out from
 * world positions, so surfaces on one plane continue each other's pattern.
 */
#include "standin/content/map_shapes.h"

namespace Content {

namespace {

// Normals start at zero, which SmoothNormals needs because it adds to what it finds.
MapSurface FromPoints(const MapMaterial& material, mapSurfaceType_t type, const std::vector<Vec3>& points) {
    MapSurface surface{material, type, {}};
    for (Vec3 point : points)
        surface.vertices.push_back({point, {}, {}, {}, {255, 255, 255, 255}});
    return surface;
}

// Vertices are joined by index, not by position: two at the same point under different indexes
// keep separate normals, and the edge between them stays sharp.
void SmoothNormals(std::vector<drawVert_t>& vertices, const std::vector<int32_t>& indexes) {
    for (size_t i = 0; i + 2 < indexes.size(); i += 3) {
        drawVert_t &a = vertices.at(indexes[i]), &b = vertices.at(indexes[i + 1]), &c = vertices.at(indexes[i + 2]);
        const Vec3 normal = PlaneFromPoints(a.xyz, b.xyz, c.xyz).normal;
        for (drawVert_t* corner : {&a, &b, &c})
            corner->normal += normal;
    }
    for (drawVert_t& vertex : vertices)
        vertex.normal = Normalize(vertex.normal);
}

} // namespace

Bounds MapSurface::GetBounds() const {
    Bounds bounds = Bounds::Empty();
    for (const drawVert_t& vertex : vertices)
        bounds.Add(vertex.xyz);
    return bounds;
}

std::array<Vec3, 2> PlaneAxes(Vec3 normal) {
    // The cross product with +z vanishes for a level plane, so floors and ceilings take +x as
    // right. A wall facing +x gets +y as right and -z as down.
    const Vec3 right = std::abs(normal.z) > 0.999f ? Vec3(1, 0, 0) : Normalize(glm::cross(Vec3(0, 0, 1), normal));
    return {right, glm::cross(right, normal)};
}

void ProjectTexture(MapSurface& surface, Vec3 normal) {
    const auto [right, down] = PlaneAxes(normal);
    for (drawVert_t& vertex : surface.vertices)
        vertex.st = Vec2(glm::dot(vertex.xyz, right), glm::dot(vertex.xyz, down)) / surface.material.repeat;
}

MapSurface Face(const MapMaterial& material, const std::vector<Vec3>& corners) {
    MapSurface face = FromPoints(material, MST_PLANAR, corners);
    // The first three corners decide the normal, so they must not lie on one line. Fewer than
    // three throw.
    const Vec3 normal = PlaneFromPoints(corners.at(0), corners.at(1), corners.at(2)).normal;
    for (drawVert_t& vertex : face.vertices)
        vertex.normal = normal;
    // A fan around corner 0: four corners give 0 1 2 and 0 2 3.
    for (int i = 2; i < std::ssize(corners); i++)
        face.indexes.insert(face.indexes.end(), {0, i - 1, i});
    ProjectTexture(face, normal);
    return face;
}

MapSurface Panel(const MapMaterial& material, Vec3 bottomLeft, Vec3 right, Vec3 up, int cells) {
    MapSurface panel{material, MST_PLANAR, {}, GridIndexes(cells + 1, cells + 1)};
    const Vec3 normal = Normalize(glm::cross(right, up));
    for (int row = 0; row <= cells; row++) {
        for (int column = 0; column <= cells; column++) {
            // Rows climb while t runs downwards, so the bottom left vertex gets (0, 1). `cells` is
            // a divisor here and must be at least 1.
            const Vec2 at = Vec2(column, row) / static_cast<float>(cells), st(at.x, 1 - at.y);
            panel.vertices.push_back({bottomLeft + at.x * right + at.y * up, st, st, normal, {255, 255, 255, 255}});
        }
    }
    return panel;
}

std::vector<MapSurface> BoxFaces(const MapMaterial& material, const Bounds& box) {
    // Bit 0 of a corner's number picks the upper x, bit 1 the upper y and bit 2 the upper z. The
    // first row has bit 0 clear throughout, which makes it the -x side.
    static constexpr int CORNERS[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                          {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    std::vector<MapSurface> faces;
    for (auto [a, b, c, d] : CORNERS)
        faces.push_back(Face(material, {box.Corner(a), box.Corner(b), box.Corner(c), box.Corner(d)}));
    return faces;
}

MapSurface Flipped(MapSurface surface) {
    for (drawVert_t& vertex : surface.vertices)
        vertex.normal = -vertex.normal;
    // Swapping two corners reverses the winding, so 0 1 2 becomes 0 2 1 and agrees with the
    // negated normal.
    for (size_t i = 0; i + 2 < surface.indexes.size(); i += 3)
        std::swap(surface.indexes[i + 1], surface.indexes[i + 2]);
    return surface;
}

MapSurface Patch(const MapMaterial& material, int width, int height, const std::vector<Vec3>& points) {
    MapSurface patch = FromPoints(material, MST_PATCH, points);
    patch.patchWidth = width;
    patch.patchHeight = height;
    Vec2 length{};
    for (int row = 0; row < height; row++) {
        length = {0, row == 0 ? 0 : length.y + glm::distance(points.at(row * width), points.at((row - 1) * width))};
        for (int column = 0; column < width; column++) {
            // Measured along the first row for each row, so a column has the same s from end to
            // end.
            length.x += column == 0 ? 0 : glm::distance(points.at(column), points.at(column - 1));
            drawVert_t& vertex = patch.vertices.at(row * width + column);
            vertex.st = Vec2(length.x, -length.y) / material.repeat;
            vertex.lightmap = Vec2(column, row) / Vec2(std::max(width - 1, 1), std::max(height - 1, 1));
        }
    }
    // The grid of control points serves only to find normals; the patch itself gets no indexes.
    SmoothNormals(patch.vertices, GridIndexes(width, height));
    return patch;
}

MapSurface Soup(const MapMaterial& material, const std::vector<Vec3>& points, std::vector<int32_t> indexes) {
    MapSurface soup = FromPoints(material, MST_TRIANGLE_SOUP, points);
    soup.indexes = std::move(indexes);
    SmoothNormals(soup.vertices, soup.indexes);
    ProjectTexture(soup, {0, 0, 1});
    return soup;
}

std::vector<int32_t> GridIndexes(int width, int height) {
    std::vector<int32_t> indexes;
    for (int row = 0; row + 1 < height; row++) {
        // A grid of 2 x 2 gives 0 2 1 and 1 2 3. With fewer than two rows or columns there are no
        // triangles.
        for (int at = row * width; at + 1 < (row + 1) * width; at++)
            indexes.insert(indexes.end(), {at, at + width, at + 1, at + 1, at + width, at + width + 1});
    }
    return indexes;
}

} // namespace Content
