// A frame of small pictures, against a bare GL loop that streams and draws the same quads.

#include "engine/renderer/gl/buffers.h"
#include "engine/renderer/gl/state.h"
#include "engine/sys/window/window.h"
#include "harness/allocations.h"
#include "harness/bench.h"
#include "support/images/image_files.h"
#include "support/renderer/renderer_host.h"

namespace {

// Times a renderer frame of small textured pictures and the same quads written, uploaded and drawn
// by hand. One run first draws a single frame each way and compares the pixels, so that the times
// are only taken for equal output. The bare side rebuilds its vertices in every frame, then draws
// with the texture and state bits that the renderer's frame left behind, so the renderer has to
// draw first.
constexpr int PICTURES = 10'000;
// 10,000 pictures in 125 columns make 80 rows: 250 by 160 units, inside the 320 by 240 that the
// vertex shader maps to the screen.
constexpr int COLUMNS = 125;
constexpr float SIDE = 2;
constexpr int FRAMES = 20;

// The integer division picks the row: picture 126 is in column 1 of row 1, at (2, 2).
Vec2 Place(int picture) {
    return Vec2(picture % COLUMNS, picture / COLUMNS) * SIDE;
}

constexpr const char* VERTEX_SHADER = R"(#version 150
in vec2 position, st;
in vec4 color;
out vec2 varSt;
out vec4 varColor;
void main() {
    gl_Position = vec4(position / vec2(160, -120) + vec2(-1, 1), 0, 1);
    varSt = st;
    varColor = color;
})";

// The sampler is never set, so it keeps its default of 0 and reads the texture bound to unit 0.
constexpr const char* FRAGMENT_SHADER = R"(#version 150
uniform sampler2D image;
in vec2 varSt;
in vec4 varColor;
out vec4 result;
void main() { result = texture(image, varSt) * varColor; })";

/// Uses the renderer's window, texture and blending, and nothing else of it.
class BareQuads {
public:
    BareQuads() {
        for (const auto& [type, text] :
             {std::pair{GL_VERTEX_SHADER, VERTEX_SHADER}, {GL_FRAGMENT_SHADER, FRAGMENT_SHADER}}) {
            const GL::Shader shader(glCreateShader(type));
            glShaderSource(shader.Get(), 1, &text, nullptr);
            glCompileShader(shader.Get());
            glAttachShader(program_.Get(), shader.Get());
        }
        // Locations only take effect at the next link, so they are bound before it; Draw relies on
        // these indexes.
        glBindAttribLocation(program_.Get(), ATTR_INDEX_POSITION, "position");
        glBindAttribLocation(program_.Get(), ATTR_INDEX_TEXCOORD, "st");
        glBindAttribLocation(program_.Get(), ATTR_INDEX_COLOR, "color");
        glLinkProgram(program_.Get());
    }

    void Draw() {
        Vertex* vertex = vertices_.data();
        uint32_t* index = indexes_.data();
        for (uint32_t i = 0; i < PICTURES; i++) {
            // A corner runs from 0 to 1, so it also serves as the texture coordinate. The colour
            // has all bits set, which is opaque white.
            for (const Vec2 corner : {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)})
                *vertex++ = {Place(i) + corner * SIDE, corner, ~0u};
            // Two triangles that share the edge from corner 0 to corner 2; picture 2 gets 11, 8,
            // 10 and 10, 8, 9.
            for (const uint32_t corner : {3, 0, 2, 2, 0, 1})
                *index++ = 4 * i + corner;
        }

        R_BindNullVBO();
        R_BindNullIBO();
        GL_BindProgram(program_.Get());
        GL_EnableVertexAttribs(ATTR_POSITION | ATTR_TEXCOORD | ATTR_COLOR);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.Get());
        glBufferData(GL_ARRAY_BUFFER, vertices_.size() * sizeof(Vertex), vertices_.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.Get());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexes_.size() * sizeof(uint32_t), indexes_.data(), GL_STREAM_DRAW);
        // Each pointer call records the buffer bound to GL_ARRAY_BUFFER at that moment, so it has
        // to follow the bind; the last argument is an offset into it.
        glVertexAttribPointer(ATTR_INDEX_POSITION, 2, GL_FLOAT, false, sizeof(Vertex), nullptr);
        glVertexAttribPointer(ATTR_INDEX_TEXCOORD, 2, GL_FLOAT, false, sizeof(Vertex),
                              BufferOffset(offsetof(Vertex, st)));
        glVertexAttribPointer(ATTR_INDEX_COLOR, 4, GL_UNSIGNED_BYTE, true, sizeof(Vertex),
                              BufferOffset(offsetof(Vertex, color)));
        glDrawElements(GL_TRIANGLES, 6 * PICTURES, GL_UNSIGNED_INT, nullptr);
    }

private:
    struct Vertex {
        Vec2 position;
        Vec2 st;
        uint32_t color;
    };

    GL::Program program_ = GL::Program::Create();
    GL::Buffer vertexBuffer_ = GL::Buffer::Create();
    GL::Buffer indexBuffer_ = GL::Buffer::Create();
    // Sized once for 4 vertices and 6 indexes a picture. Draw writes through bare pointers, so its
    // loops must match these sizes.
    std::vector<Vertex> vertices_ = std::vector<Vertex>(4 * PICTURES);
    std::vector<uint32_t> indexes_ = std::vector<uint32_t>(6 * PICTURES);
};

void Repeat(const std::function<void()>& frame) {
    for (int i = 0; i < FRAMES; i++)
        frame();
    // Waits for the GPU, so that the measured time includes the drawing and not just the queueing
    // of commands.
    glFinish();
}

const Bench::Case quads("quads", 1.35, [] {
    Testing::RendererHost host(
        {.files = {{"tile.tga", Testing::MakeTga(8, 8, {200, 100, 50, 254})}}, .settings = {{"r_checkGLErrors", "0"}}});
    const int material = host.re.RegisterShader("tile", 0);
    const auto queue = [&] {
        host.re.SetColor(Color::White);
        for (int i = 0; i < PICTURES; i++)
            host.re.StretchPic(Place(i).x, Place(i).y, SIDE, SIDE, 0, 0, 1, 1, material);
    };
    const auto ours = [&] {
        host.re.BeginFrame();
        queue();
        host.re.EndFrame(nullptr, nullptr);
    };
    // Made after the host, since its members create GL objects and need a context; it is also
    // destroyed before the host.
    BareQuads bare;

    const Testing::Picture picture = host.DrawFrame(queue);
    const uint32_t stateBits = glState.stateBits;
    // 10,000 pictures of 2 by 2 pixels give 40,000; an overlap or a gap would change the count.
    Bench::Check(picture.Count({200, 100, 50}) == PICTURES * SIDE * SIDE, "pictures are missing");
    Bench::Check(picture == host.DrawFrame([&] {
        GL_State(stateBits);
        bare.Draw();
    }),
                 "the two draw different pixels");

    const Bench::Figures figures = Bench::Compare([&] { Repeat(ours); },
                                                  [&] {
                                                      Repeat([&] {
                                                          bare.Draw();
                                                          GLimp_SwapBuffers();
                                                      });
                                                  });
    // Runs after the timed frames, when buffers that grow on first use have had time to grow.
    Bench::Check(Bench::AllocatesNothing(ours), "a steady frame allocates");
    return figures;
});

} // namespace
