/*
 * Draws small batches through the renderer and checks the resulting pixels, draw counters, log
 * lines and tess arrays. Most tests open a batch with Begin, add streamed stamps or static
 * squares, and call Tess_End inside a frame that Canvas returns as a picture. Others use the dummy
 * iterator and read vertices and indexes straight from tess. The batch, back end and GL state are
 * globals, so a test must set what a draw depends on before Tess_End.
 */
#include "engine/renderer/backend/tess.h"

#include "canvas.h"
#include "engine/renderer/backend/back_end.h"
#include "engine/renderer/backend/stage_generic.h"
#include "engine/renderer/backend/stage_iterators.h"
#include "engine/renderer/backend/stage_sky.h"
#include "engine/renderer/backend/stamps.h"
#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/state.h"
#include "support/drop.h"

namespace {

using namespace Testing;

const Canvas::Settings STREAMING_METHODS[] = {
    {{"r_arb_map_buffer_range", "1"}, {"r_arb_buffer_storage", "1"}},
    {{"r_arb_map_buffer_range", "1"}, {"r_arb_buffer_storage", "0"}},
    {{"r_arb_map_buffer_range", "0"}, {"r_arb_buffer_storage", "0"}},
};

/// A batch of the 3D path, in window pixels.
void Begin(int material, StageIterator iterator = Tess_StageIteratorColor) {
    // RB_SetGL2D supplies the pixel coordinates. The flag is cleared after it, so that the batch
    // itself does not count as 2D.
    RB_SetGL2D();
    backEnd.projection2D = false;
    Tess_Begin(iterator, R_GetShaderByHandle(material), nullptr, false, -1, 0, false);
}

std::array<Vec3, 4> Square(float x, float y = 0) {
    return {{{x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0}}};
}

/// Green squares at x = 0, 20, 40 and 60, of six indexes each. Each animation frame lies 100 pixels lower.
struct StaticSquares {
    StaticSquares() {
        std::vector<Vec3> positions;
        std::vector<uint32_t> indexes;
        for (uint32_t i = 0; i < 8; i++) {
            // i % 4 picks the square and i / 4 the frame: i = 5 is square 1 of frame 1, at x = 20
            // and y = 100.
            for (const Vec3& corner : Square(i % 4 * 20, i / 4 * 100))
                positions.push_back(corner);
            // Indexes count from the start of a frame, so i = 5 writes 4 to 7 just as i = 1 does.
            // The GL state picks the frame at draw time.
            for (const uint32_t index : {0, 1, 2, 0, 2, 3})
                indexes.push_back(i % 4 * 4 + index);
        }
        const Vec4 green(0, 1, 0, 1);
        // Only the positions vary. The other attributes have a stride of 0, so one value serves
        // all 16 vertices in both frames.
        const vertexAttributeSpec_t specs[] = {
            {ATTR_INDEX_POSITION, GL_FLOAT, GL_FLOAT, positions.data(), 3, sizeof(Vec3), ATTR_OPTION_HAS_FRAMES},
            {ATTR_INDEX_COLOR, GL_FLOAT, GL_FLOAT, &green, 4, 0},
            {ATTR_INDEX_TEXCOORD, GL_FLOAT, GL_HALF_FLOAT, &green, 4, 0},
            {ATTR_INDEX_QTANGENT, GL_SHORT, GL_SHORT, &QTANGENT_IDENTITY, 4, 0, ATTR_OPTION_NORMALIZE},
        };
        vbo = R_CreateStaticVBO("squares", specs, 16, 2);
        ibo = R_CreateStaticIBO("squares", indexes);
    }

    void Add(int square) const { Tess_SurfaceVBO(vbo, ibo, 6, 6 * square); }

    VBO_t* vbo;
    IBO_t* ibo;
};

TEST(Tess, EveryStreamingMethodDrawsTheSameAsItsBuffersWrap) {
    constexpr int PICTURES = 3000;
    constexpr int ROUNDS = 40;
    for (const Canvas::Settings& settings : STREAMING_METHODS) {
        Canvas canvas({.settings = settings});
        // Every round leaves a trace, so no batch can be lost or overwritten unseen.
        const Picture picture = canvas.DrawFrame([&] {
            // Each round starts 1000 places after the one before and covers 3000, so the next
            // rounds paint over its last 2000. For example, i = 3005 is round 1 at place 1005,
            // with red 1 and green 5.
            for (int i = 0; i < ROUNDS * PICTURES; i++) {
                const int place = i % PICTURES + i / PICTURES * 1000;
                RE_SetColor(Color::ToFloats({uint8_t(i / PICTURES), uint8_t(place % 200), 255}));
                Fill({place % 320, place / 320, 1, 1}, canvas.plain);
                if (i % 20000 == 0)
                    canvas.re.EndRegistration();
            }
        });
        int wrong = 0;
        // Round r stays visible on places r * 1000 to r * 1000 + 999, hence the red of place /
        // 1000. A lost round would show an older red there.
        for (int place = 0; place < ROUNDS * 1000; place++)
            wrong += !IsNear(picture.At(place % 320, place / 320), {place / 1000, place % 200, 255}, 1);
        EXPECT_EQ(wrong, 0) << testing::PrintToString(settings);
    }
}

TEST(Tess, StaticRangesJoinAndAlternateWithStreamedGeometry) {
    for (const Canvas::Settings& settings : STREAMING_METHODS) {
        Canvas canvas({.settings = settings});
        const StaticSquares squares;
        const Picture picture = canvas.DrawFrame([&] {
            Begin(canvas.plain);
            Tess_AddQuadStampExt2(Square(0, 50), Color::Red);
            EXPECT_FALSE(Tess_SurfaceVBO(squares.vbo, nullptr, 6, 0));
            // Square 1 covers indexes 6 to 11 and square 0 covers 0 to 5, so they join into one
            // range although they come in reverse. Square 3 starts at 18, past a gap, and makes
            // the second range.
            for (int square : {1, 0, 3})
                squares.Add(square);
            EXPECT_EQ(tess.multiDrawPrimitives, 2);
            Tess_AddQuadStampExt({25, 55, 0}, {-5, 0, 0}, {0, -5, 0}, Color::Red);
            // A repeated range does not extend the one before it, so each takes an entry of its
            // own, and the last one exceeds a single multi-draw.
            for (int i = 0; i < MAX_MULTIDRAW_PRIMITIVES + 1; i++)
                squares.Add(3);
            Tess_End();
            // The two streamed stamps take one call each. The static ranges take three: the first
            // two ranges, a full set, and the one left over.
            EXPECT_EQ(backEnd.pc.drawElements, 2);
            EXPECT_EQ(backEnd.pc.multiDrawElements, 3);
        });
        // Squares 0, 1 and 3 give 100 pixels each. Square 2 was not added, so green at (45, 5)
        // would mean that a join had bridged the gap.
        EXPECT_EQ(picture.Count(GREEN), 300);
        EXPECT_EQ(picture.At(45, 5), BLACK);
        EXPECT_EQ(picture.Extent(RED), (Area{0, 50, 30, 10}));
        EXPECT_EQ(picture.Count(RED), 200);
    }
}

TEST(Tess, TheFrameOfTheStateChoosesTheVertices) {
    Canvas canvas;
    const StaticSquares squares;
    const Picture picture = canvas.DrawFrame([&] {
        for (int frame : {0, 1}) {
            Begin(canvas.plain);
            squares.Add(frame);
            // Set after the square is added and before Tess_End, because the frame is read when
            // the batch is drawn.
            glState.vertexAttribsInterpolation = 0;
            glState.vertexAttribsNewFrame = frame;
            Tess_End();
        }
        GL_VertexAttribsState(ATTR_POSITION | ATTR_POSITION2);
    });
    EXPECT_EQ(picture.Extent(GREEN), (Area{0, 0, 30, 110}));
    EXPECT_TRUE(canvas.Log().Contains("GL_VertexAttribPointers: squares does not have attr_Position2"));
    EXPECT_EQ(glState.vertexAttribsState, ATTR_POSITION);
}

TEST(Tess, AnEntityOrAMirrorSwapsTheCulledSide) {
    Canvas canvas;
    trRefEntity_t entity{};
    const Picture picture = canvas.DrawFrame([&] {
        backEnd.currentEntity = &entity;
        R_GetShaderByHandle(canvas.plain)->cullType = cullType_t::FRONT_SIDED;
        // The two conditions cancel out: i = 1 swaps by the entity and i = 2 by the mirror, so
        // both vanish, while i = 3 swaps twice and shows like i = 0.
        for (int i = 0; i < 4; i++) {
            entity.e.renderfx = i % 2 ? RF_SWAPCULL : 0;
            backEnd.viewParms.mirrorCount = i / 2;
            Begin(canvas.plain);
            Tess_AddQuadStampExt2(Square(i * 10), Color::Red);
            Tess_End();
        }
    });
    EXPECT_EQ((std::array{picture.At(5, 5), picture.At(15, 5), picture.At(25, 5), picture.At(35, 5)}),
              (std::array{RED, BLACK, BLACK, RED}));
}

TEST(Tess, OverlaysAndTheSortLimit) {
    Canvas canvas({}, {"sort 6\n{\nmap white\n}"});
    const StaticSquares squares;
    const auto draw = [&] {
        Begin(canvas.materials[0]);
        Tess_AddQuadStampExt2(Square(100, 50), Color::White);
        squares.Add(1);
        Tess_End();
    };

    RunCommands("set r_showTris 1");
    const Picture outlined = canvas.DrawFrame(draw);
    EXPECT_NEAR(outlined.Extent(RED).x, 100, 1);
    EXPECT_NEAR(outlined.Extent(BLUE).x, 20, 1);
    EXPECT_EQ(outlined.At(102, 52), WHITE);

    // The limit is inclusive: at 6 a material of sort 6 still draws both squares, 200 pixels, and
    // at 5 it draws nothing.
    RunCommands("set r_showTris 0; set r_debugSort 6");
    EXPECT_EQ(canvas.DrawFrame(draw).Count(WHITE), 200);
    RunCommands("set r_debugSort 5");
    EXPECT_EQ(canvas.DrawFrame(draw).Count(WHITE), 0);
    RunCommands("set r_debugSort 0");
}

// r_showTris and r_showBatches outline no sky batch, and r_showLightBatches alone outlines only a light's passes.
// Without a world the sky draws nothing, and without a light neither does a light's pass: what shows is the outline.
TEST(Tess, WhichBatchesAreOutlined) {
    Canvas canvas({}, {"skyparms - 512 -"});
    const int sky = canvas.materials[0];
    const struct {
        const char* setting;
        int material;
        StageIterator iterator;
        bool outlined;
    } cases[] = {
        {"r_showTris", canvas.plain, Tess_StageIteratorColor, true},
        {"r_showTris", sky, Tess_StageIteratorColor, false},
        {"r_showBatches", canvas.plain, Tess_StageIteratorLighting, true},
        {"r_showBatches", sky, Tess_StageIteratorColor, false},
        {"r_showLightBatches", canvas.plain, Tess_StageIteratorLighting, true},
        {"r_showLightBatches", canvas.plain, Tess_StageIteratorColor, false},
        {"r_showLightBatches", sky, Tess_StageIteratorLighting, false},
    };
    for (const auto& c : cases) {
        const auto draw = [&] {
            Begin(c.material, c.iterator);
            // Black on a black frame, the square itself cannot be seen, so only an outline can
            // make the two pictures differ.
            Tess_AddQuadStampExt2(Square(100, 50), Color::Black);
            Tess_End();
        };
        const Picture plain = canvas.DrawFrame(draw);
        RunCommands(std::string("set ") + c.setting + " 1");
        const Picture shown = canvas.DrawFrame(draw);
        RunCommands(std::string("set ") + c.setting + " 0");
        EXPECT_EQ(shown != plain, c.outlined) << c.setting << " " << c.material << " " << (&c - cases);
    }
}

// The sky test takes the material that is drawn, after remapping, and replaces whatever iterator was asked for.
TEST(Tess, TheSkyTestTakesTheMaterialThatIsDrawn) {
    Canvas canvas({}, {"skyparms - 512 -", "skyparms - 512 -"});
    // Now plain draws as a sky, while material1, declared as a sky, draws as a material that is
    // none.
    R_RemapShader("plain", "material0", "0");
    R_RemapShader("material1", "quarters", "0");
    for (StageIterator iterator : {Tess_StageIteratorColor, Tess_StageIteratorLighting, Tess_StageIteratorShadowFill,
                                   Tess_StageIteratorPortal}) {
        Begin(canvas.plain, iterator);
        EXPECT_EQ(tess.stageIteratorFunc, Tess_StageIteratorSky);
        Tess_Clear();
        Begin(canvas.materials[1], iterator);
        EXPECT_EQ(tess.stageIteratorFunc, iterator) << "a sky remapped onto another material";
        Tess_Clear();
    }
    // A batch that is only read back still gets memory that may be read.
    Begin(canvas.plain, Tess_StageIteratorDummy);
    EXPECT_EQ(tess.vertexArray, Tess_CPUVertexArray().data());
    Tess_Clear();
}

TEST(Tess, DebugBatchesAndInstantQuadsUseTheCallersProgram) {
    Canvas canvas;
    const Picture picture = canvas.DrawFrame([&] {
        Begin(canvas.plain, Tess_StageIteratorDebug);
        RB_BindPlainProgram(trImages.whiteImage, std::nullopt);
        Tess_AddCube({50, 50, -0.5}, {-5, -10, -0.25}, {15, 20, 0.25}, Color::Blue);
        Tess_End();
        Tess_InstantQuad(RB_BindPlainProgram(trImages.greenImage, std::nullopt), 100, 20, 30, 40);
    });
    EXPECT_EQ(picture.Extent(BLUE), (Area{45, 40, 20, 30}));
    EXPECT_EQ(picture.Extent(GREEN), (Area{100, 20, 30, 40}));
    EXPECT_EQ(picture.Count(GREEN), 30 * 40);
}

TEST(Tess, StampsAppendAfterWhatIsThere) {
    Canvas canvas;
    Begin(canvas.plain, Tess_StageIteratorDummy);
    Tess_MapVBOs(true);

    Tess_AddCube({1, 2, 3}, Vec3(-1), Vec3(1), Color::White);
    ASSERT_EQ(tess.numIndexes, 36u);
    for (uint32_t i = 0; i < tess.numIndexes; i += 3) {
        // With the origin taken off, every face lies 1 away from zero. A triangle wound inwards
        // would give a plane distance of -1.
        const auto corner = [&](int k) { return tess.vertexArray[tess.indexArray[i + k]].position - Vec3(1, 2, 3); };
        EXPECT_EQ(PlaneFromPoints(corner(0), corner(1), corner(2)).dist, 1) << "faces outwards: " << i;
    }

    Tess_AddTetrahedron(Square(0), Color::MdGrey);
    // The cube ends at vertex 23 and index 35. The tetrahedron adds twelve of each, so its last
    // index, 47, names vertex 35.
    EXPECT_EQ(tess.indexArray[47], 35u);
    EXPECT_EQ(tess.vertexArray[35].color, (std::array<uint8_t, 4>{127, 127, 127, 255}));

    const srfVert_t verts[] = {{}, {}, {{1, 2, 3}, {4, 5}, {6, 7}, {}, {8, 9, 10, 11}, {12, 13, 14, 15}}};
    // The triangle starts with vertex 2, the only one filled in. Index 48 leads to its copy only
    // if the 36 vertices already there are added.
    Tess_SurfaceVertsAndTris(verts, std::array{srfTriangle_t{{2, 0, 1}}});
    const tessVertex_t& copied = tess.vertexArray[tess.indexArray[48]];
    EXPECT_EQ(copied.position, verts[2].xyz);
    EXPECT_EQ(copied.texCoords, Vec4(4, 5, 6, 7));
    EXPECT_EQ(copied.qtangent, verts[2].qtangent);
    EXPECT_EQ(copied.color, verts[2].lightColor);
}

TEST(Tess, ABatchHasItsLimits) {
    Canvas canvas;
    Begin(canvas.plain, Tess_StageIteratorDummy);
    Tess_AddQuadStampExt2(Square(0), Color::White);
    // With 4 vertices and 6 indexes present, this reaches 9999 and 59999, one below each limit, so
    // the batch stays.
    Tess_CheckOverflow(9995, 59993);
    EXPECT_EQ(tess.numVertexes, 4u);
    // This would fit an empty batch but not the present one, which must be flushed first. The
    // dummy iterator cannot draw it, hence the message.
    Tess_CheckOverflow(9999, 59999);
    EXPECT_EQ(canvas.Log().Count("non-drawing tessellation overflow"), 1);

    EXPECT_EQ(DropMessage([] { Tess_CheckOverflow(10000, 0); }), "Tess_CheckOverflow: verts > max (10000 > 10000)");
    EXPECT_EQ(DropMessage([] { Tess_CheckOverflow(0, 60000); }), "Tess_CheckOverflow: indexes > max (60000 > 60000)");
    Tess_AddVertex({});
    // With one vertex present, a 32-bit sum would wrap round to 0 and seem to fit, yet the request
    // must still be dropped.
    EXPECT_NE(DropMessage([] { Tess_CheckOverflow(UINT32_MAX, 0); }), "");
    EXPECT_TRUE(canvas.Log().Contains("Tess_Begin: unflushed data: numVertexes=1 numIndexes=0 multiDrawPrimitives=0"));
}

} // namespace
