/*
 * Turns the description of a map into the tables of a BSP file, and those into bytes. Brushes and
 * surfaces of all models go into shared tables, where each record holds the start and length of
 * its range, so a start has to be taken before the rows are appended. Build adds the world first,
 * then the fogs, then the other models, and afterwards makes the tree, visibility, light grid and
 * entity text. WriteMap lays the tables out one after the other behind a header.
 */
#include "standin/content/map_builder.h"

#include <algorithm>

#include "standin/content/map_tree.h"

namespace Content {

namespace {

constexpr float WALL_THICKNESS = 16;
constexpr Vec3 DEFAULT_GRID_SIZE(64, 64, 128);

int32_t Count(const auto& table) {
    return static_cast<int32_t>(table.size());
}

// Finds the material's entry or appends one. The same name with other flags or contents gets an
// entry of its own.
int32_t ShaderNumber(MapFile& map, const MapMaterial& material) {
    auto same = [&](const dshader_t& shader) {
        return shader.Name() == material.name && shader.surfaceFlags == material.surfaceFlags &&
               shader.contentFlags == material.contents;
    };
    // If nothing matches, this is the size of the table, which is the index that the new entry
    // gets.
    const auto number = static_cast<int32_t>(std::ranges::find_if(map.shaders, same) - map.shaders.begin());
    if (number == Count(map.shaders)) {
        map.shaders.push_back({{}, material.surfaceFlags, material.contents});
        G_strncpyz(map.shaders.back().shader, material.name);
    }
    return number;
}

void AddBrush(MapFile& map, const MapBrush& brush) {
    std::vector<plane_t> planes;
    for (int axis = 0; axis < 3; axis++) {
        const Vec3 normal = Mat3(1)[axis];
        // Planes face outward and hold the distance along their normal: a lower bound of -64 in x
        // becomes normal (-1, 0, 0) with distance 64. Subtracting from 0 also avoids components of
        // -0.
        planes.push_back({Vec3(0) - normal, -brush.bounds.mins[axis]});
        planes.push_back({normal, brush.bounds.maxs[axis]});
    }
    // The cuts follow the six sides of the box, since Quake III takes a brush's bounds from its
    // first six sides.
    planes.insert(planes.end(), brush.cuts.begin(), brush.cuts.end());

    const int32_t shader = ShaderNumber(map, brush.material);
    map.brushes.push_back({Count(map.brushSides), Count(planes), shader});
    for (const plane_t& plane : planes) {
        // Names the plane that is appended next, so the two lines cannot be swapped. Each side
        // gets a plane of its own, even if an equal one exists.
        map.brushSides.push_back({Count(map.planes), shader});
        map.planes.push_back(plane);
    }
}

void AddSurface(MapFile& map, const MapSurface& surface, std::span<const MapFog> fogs) {
    const Bounds bounds = surface.GetBounds();
    // The first fog that matches wins. One without bounds matches every surface, so fogs listed
    // after it are not used.
    const auto fog =
        std::ranges::find_if(fogs, [&](const MapFog& f) { return !f.bounds || f.bounds->Intersects(bounds); });

    dsurface_t record{};
    record.shaderNum = ShaderNumber(map, surface.material);
    record.fogNum = fog == fogs.end() ? -1 : static_cast<int32_t>(fog - fogs.begin());
    record.surfaceType = surface.type;
    record.firstVert = Count(map.drawVerts);
    record.numVerts = Count(surface.vertices);
    record.firstIndex = Count(map.drawIndexes);
    record.numIndexes = Count(surface.indexes);
    record.lightmapNum = surface.lightmap;
    record.patchWidth = surface.patchWidth;
    record.patchHeight = surface.patchHeight;
    if (surface.type == MST_PATCH) {
        // For a patch these fields carry the bounds for its level of detail. Neighbours given the
        // same bounds carry the same values here.
        const Bounds lod = surface.lodBounds.value_or(bounds);
        record.lightmapVecs = {lod.mins, lod.maxs, Vec3(0)};
    } else if (!surface.vertices.empty()) {
        // The first vertex speaks for the whole surface: its place, its colour scaled from 0..255
        // to 0..1, and its normal.
        const drawVert_t& first = surface.vertices[0];
        record.lightmapOrigin = first.xyz;
        record.lightmapVecs = {Vec3(first.color[0], first.color[1], first.color[2]) / 255.0f, Vec3(0), first.normal};
    }
    map.surfaces.push_back(record);
    map.drawVerts.insert(map.drawVerts.end(), surface.vertices.begin(), surface.vertices.end());
    map.drawIndexes.insert(map.drawIndexes.end(), surface.indexes.begin(), surface.indexes.end());
}

void AddModel(MapFile& map, const MapModel& model, Bounds bounds, std::span<const MapFog> fogs) {
    // With nothing in the model the bounds are still inside out, the lower above the upper, and
    // are replaced.
    if (bounds.mins.x > bounds.maxs.x)
        bounds = {};
    // Written before the surfaces and brushes are added, so the current table sizes are the starts
    // of the model's ranges.
    map.models.push_back({bounds.mins, bounds.maxs, Count(map.surfaces), Count(model.surfaces), Count(map.brushes),
                          Count(model.brushes)});
    for (const MapSurface& surface : model.surfaces)
        AddSurface(map, surface, fogs);
    for (const MapBrush& brush : model.brushes)
        AddBrush(map, brush);
}

/// Comes straight after the world, to which the fogs' brushes belong.
void AddFogs(MapFile& map, std::span<const MapFog> fogs) {
    for (const MapFog& fog : fogs) {
        // The table's size is the number that the brush added below will get. A fog without bounds
        // has no brush and gets -1 for both fields.
        map.fogs.push_back({{}, fog.bounds ? Count(map.brushes) : -1, fog.bounds ? fog.visibleSide : -1});
        G_strncpyz(map.fogs.back().shader, fog.material);
        if (fog.bounds) {
            AddBrush(map, {{fog.material, 1, CONTENTS_FOG}, *fog.bounds});
            // Extends the world's range by the new brush, which works only while no other model's
            // brushes have been added.
            map.models[0].numBrushes++;
        }
    }
}

MapVisibility Visibility(int clusters, const std::function<bool(int, int)>& sees) {
    // Rounded up to whole bytes: 11 clusters take 2 bytes a row, and cluster 10 is bit 2 of byte
    // 1.
    const int rowBytes = (clusters + 7) / 8;
    MapVisibility table{clusters, rowBytes, std::vector<uint8_t>(clusters * rowBytes)};
    for (int from = 0; from < clusters; from++) {
        for (int to = 0; to < clusters; to++)
            table.rows[from * rowBytes + to / 8] |= sees(from, to) << to % 8;
    }
    return table;
}

/// The grid has a point at every multiple of its spacing within the world's bounds.
std::vector<dgridpoint_t> LightGrid(const dmodel_t& world, Vec3 spacing,
                                    const std::function<dgridpoint_t(Vec3)>& light) {
    // For bounds from -100 to 100 and a spacing of 64, the indices run from -1 to 1, so the points
    // are at -64, 0 and 64.
    const glm::ivec3 first = glm::ceil(world.mins * (1.0f / spacing)), last = glm::floor(world.maxs * (1.0f / spacing));
    std::vector<dgridpoint_t> points;
    // The order is part of the format: x runs fastest, then y, then z.
    for (int z = first.z; z <= last.z; z++) {
        for (int y = first.y; y <= last.y; y++) {
            for (int x = first.x; x <= last.x; x++)
                points.push_back(light(Vec3(x, y, z) * spacing));
        }
    }
    return points;
}

std::string EntityText(const MapEntity& entity) {
    std::string text = "{\n";
    for (const auto& [key, value] : entity)
        text += Str::Format("\"%s\" \"%s\"\n", key, value);
    return text + "}\n";
}

} // namespace

// The brush is what is collided with, and the faces are what is drawn.
void MapModel::AddBox(const MapMaterial& material, const Bounds& box) {
    brushes.push_back({material, box});
    for (MapSurface& face : BoxFaces(material, box))
        Add(std::move(face));
}

// Makes a wall brush behind each face of the inner box, so the inside stays free.
void MapModel::AddHollowBox(const MapMaterial& material, const Bounds& inside) {
    for (MapSurface& face : BoxFaces(material, inside)) {
        const Bounds flat = face.GetBounds();
        // For a face towards +x, out is (16, 0, 0) and the overlap (0, 16, 16). The wall goes 16
        // outward and reaches 16 past the face's edges, so the walls meet at the corners without a
        // gap.
        const Vec3 out = face.vertices[0].normal * WALL_THICKNESS, overlap = WALL_THICKNESS - glm::abs(out);
        brushes.push_back(
            {material, {flat.mins + glm::min(out, Vec3(0)) - overlap, flat.maxs + glm::max(out, Vec3(0)) + overlap}});
        // The face is turned to be seen from inside, and its texture is projected anew along the
        // turned normal.
        ProjectTexture(Add(Flipped(face)), -face.vertices[0].normal);
    }
}

Bounds MapModel::GetBounds() const {
    Bounds bounds = Bounds::Empty();
    for (const MapSurface& surface : surfaces)
        bounds.Add(surface.GetBounds());
    // Cuts are not considered, so the whole box of a cut brush counts.
    for (const MapBrush& brush : brushes)
        bounds.Add(brush.bounds);
    return bounds;
}

// Adds a lightmap of one colour and returns its number, which a surface then refers to.
int MapBuilder::AddLightmap(uint8_t red, uint8_t green, uint8_t blue) {
    for (int pixel = 0; pixel < LIGHTMAP_SIZE * LIGHTMAP_SIZE; pixel++)
        lightmaps.insert(lightmaps.end(), {std::byte{red}, std::byte{green}, std::byte{blue}});
    return static_cast<int>(lightmaps.size() / LIGHTMAP_BYTES) - 1;
}

MapFile MapBuilder::Build() const {
    MapFile map{};
    map.header.version = BSP_VERSION;

    // The rooms count too, so empty space in them is within the world's bounds and is covered by
    // the light grid.
    Bounds bounds = world.GetBounds();
    for (const MapRoom& room : rooms)
        bounds.Add(room.bounds);
    // The world has to be model 0: the fogs' brushes are counted there, and the light grid takes
    // its bounds from it.
    AddModel(map, world, bounds, fogs);
    AddFogs(map, fogs);
    for (const MapModel& model : models)
        AddModel(map, model, model.GetBounds(), {});
    // Keeps the shader table from being empty when no surface or brush has added to it.
    if (map.shaders.empty())
        ShaderNumber(map, "white");
    BuildTree(map, world, rooms);

    // Without rooms there is still one cluster. Without a visibility function the table is left
    // out.
    if (sees)
        map.visibility = Visibility(std::max(Count(rooms), 1), sees);
    map.lightmaps = lightmaps;
    if (gridLight)
        map.lightGrid = LightGrid(map.models[0], gridSize.value_or(DEFAULT_GRID_SIZE), gridLight);

    // The world's entity comes first in the text, with its class name ahead of the other keys.
    MapEntity first{{"classname", "worldspawn"}};
    first.insert(first.end(), worldspawn.begin(), worldspawn.end());
    // The default spacing needs no key, because Quake III assumes 64 64 128 when there is none.
    if (gridSize)
        first.emplace_back("gridsize", Str::Format("%g %g %g", gridSize->x, gridSize->y, gridSize->z));
    map.entities = EntityText(first);
    for (const MapEntity& entity : entities)
        map.entities += EntityText(entity);
    return map;
}

Bytes MapBuilder::Write() const {
    return WriteMap(Build());
}

Bytes WriteMap(const MapFile& map) {
    ByteWriter visibility;
    // The lump starts with the number of clusters and the bytes in a row. Without a table it stays
    // empty.
    if (map.visibility) {
        visibility.Write(map.visibility->numClusters, map.visibility->clusterBytes);
        visibility.WriteArray(map.visibility->rows);
    }

    ByteWriter file;
    dheader_t header{{'T', 'V', 'X', 'M'}, map.header.version, {}};
    // Only reserves the space. The places of the lumps are known after they are written, and the
    // header is then written again over this one.
    file.Write(header);
    auto add = [&](lumpType_t lump, const auto& records) {
        const size_t start = file.Size();
        file.WriteArray(records);
        // The length is taken before the padding: a lump from 144 to 154 is recorded with 10
        // bytes, and the next one starts at 156.
        header.lumps[lump] = {static_cast<int32_t>(start), static_cast<int32_t>(file.Size() - start)};
        file.Align(sizeof(int32_t));
    };
    add(LUMP_ENTITIES, map.entities);
    add(LUMP_SHADERS, map.shaders);
    add(LUMP_PLANES, map.planes);
    add(LUMP_NODES, map.nodes);
    add(LUMP_LEAFS, map.leafs);
    add(LUMP_LEAFSURFACES, map.leafSurfaces);
    add(LUMP_LEAFBRUSHES, map.leafBrushes);
    add(LUMP_MODELS, map.models);
    add(LUMP_BRUSHES, map.brushes);
    add(LUMP_BRUSHSIDES, map.brushSides);
    add(LUMP_DRAWVERTS, map.drawVerts);
    add(LUMP_DRAWINDEXES, map.drawIndexes);
    add(LUMP_FOGS, map.fogs);
    add(LUMP_SURFACES, map.surfaces);
    add(LUMP_LIGHTMAPS, map.lightmaps);
    add(LUMP_LIGHTGRID, map.lightGrid);
    add(LUMP_VISIBILITY, visibility.View());
    file.Patch(0, header);
    return file.Finish();
}

} // namespace Content
