/*
 * Runs console commands that put models, sprites, polygons, lights, sounds and pictures on show.
 * Run checks the number of arguments, gives the command's function a cursor over them and flushes
 * the engine queue. Things of the scene are kept as closures in one list and pictures in another,
 * and both lists are replayed whenever a frame asks for them. Clear empties them and turns off the
 * game's own view.
 */
#include "standin/cgame/viewer.h"

#include <algorithm>
#include <chrono>

#include "abi/filesystem_messages.h"
#include "common/text.h"
#include "standin/cgame/canvas.h"
#include "standin/cgame/engine.h"
#include "standin/cgame/menu.h"
#include "standin/sdk/console.h"

namespace CGame::Viewer {
namespace {

/// A command's arguments, taken from left to right. A missing number is 0.
class Words {
public:
    // Keeps a reference, so the arguments must outlive it. The commands get it by value, which
    // copies just the cursor.
    explicit Words(const Cmd::Args& args) : args_(args) {}

    bool More() const { return next_ < args_.Argc(); }
    // Each call moves on by one word, so the order of the reads is the order of the arguments.
    const std::string& Text() { return args_.Argv(next_++); }
    float Number() { return Str::Atof(Text()); }
    // The braces matter: they fix the evaluation from left to right, so x is read before y and z.
    Vec3 Vector() { return {Number(), Number(), Number()}; }
    int Material() { return Call<CG_R_REGISTER_SHADER>(Text(), 0); }

private:
    const Cmd::Args& args_;
    // Argument 0 is the name of the command itself.
    int next_ = 1;
};

// Goes false with the first Clear and stays so.
bool showsGame = true;
std::optional<Camera> fixedCamera;
// A place in the window and the material to draw there.
std::vector<std::pair<Canvas::Rect, int>> pictures;
/// Each queues one thing of the scene.
std::vector<std::function<void()>> exhibits;
// Handles of the registered tests, kept so that their results can be printed and Clear can
// unregister them.
std::vector<int> visTests;

void Exhibit(const refEntity_t& entity) {
    // The entity is captured by value, because the closure runs long after the command has
    // returned.
    exhibits.push_back([entity] { Queue<CG_R_ADD_REF_ENTITY_TO_SCENE>(entity); });
}

/// The corners of a square, clockwise as seen from the side to which `normal` points.
std::vector<Vec3> Square(Vec3 middle, Vec3 normal, float radius) {
    const Vec3 up = PerpendicularVector(normal) * radius;
    // With up (0, 0, 1) and normal (1, 0, 0) this is (0, 1, 0), which is to the right for someone
    // looking against the normal. The normal must have length 1, or the sides would differ in
    // length.
    const Vec3 right = glm::cross(up, normal);
    return {middle - right + up, middle + right + up, middle + right - up, middle - right - up};
}

/// A part of the plane of `square`, on which the material covers that square once.
void ExhibitPolygon(int material, std::span<const Vec3> points, std::span<const Vec3> square) {
    // Corner 0 is the top left, 1 the top right and 3 the bottom left, as Square returns them.
    const Vec3 across = square[1] - square[0];
    const Vec3 down = square[3] - square[0];
    std::vector<polyVert_t> vertices;
    for (Vec3 point : points) {
        const Vec2 st(glm::dot(point - square[0], across), glm::dot(point - square[0], down));
        // Dividing by the squared side gives shares of the side: for a side of 40, a point 10
        // along it has the product 400, and 400 / 1600 is 0.25. One divisor serves both directions
        // because the sides are equal.
        vertices.push_back({point, st / glm::dot(across, across), {255, 255, 255, 255}});
    }
    // Copies the vertices into the closure, which is run again for each scene.
    exhibits.push_back([=] { Queue<CG_R_ADD_POLY_TO_SCENE>(material, vertices); });
}

void Clear(Words) {
    showsGame = false;
    pictures.clear();
    exhibits.clear();
    // The closures that use these handles are gone by now, so no later scene adds an unregistered
    // test. The exchange leaves the list empty.
    for (int test : std::exchange(visTests, {}))
        Queue<CG_R_UNREGISTER_VISTEST>(test);
    Queue<CG_S_STOP_MUSIC>();
    Menu::Disable();
}

void SetCamera(Words words) {
    // Without arguments this is all that happens, which frees the camera.
    fixedCamera.reset();
    if (words.More())
        fixedCamera = Camera{words.Vector(), words.Vector()};
    // Only reached with a seventh argument, and then the camera has been set just above. The
    // command table admits 0, 6 or 7 arguments.
    if (words.More())
        fixedCamera->fovX = words.Number();
}

void AddPicture(Words words) {
    // Read in a statement of its own, because the material is the first word but the last part of
    // the entry.
    const int material = words.Material();
    pictures.push_back({{{words.Number(), words.Number()}, {words.Number(), words.Number()}}, material});
}

void AddModel(Words words) {
    const int model = Call<CG_R_REGISTER_MODEL>(words.Text());
    const Vec3 origin = words.Vector();
    const float yaw = words.Number();
    const int frame = Str::Atoi(words.Text());
    // Without an animation the number is 0, and the frame is one of the model's own.
    const int animation = words.More() ? Call<CG_R_REGISTER_ANIMATION>(words.Text()) : 0;
    Exhibit(PosedModelAt(model, origin, {0, yaw, 0}, animation, frame));
}

void AddSprite(Words words) {
    const int material = words.Material();
    const Vec3 origin = words.Vector();
    // The earlier words are read in statements of their own, because C++ does not fix the order in
    // which function arguments are evaluated. Here just one read is left.
    Exhibit(SpriteAt(material, origin, words.Number()));
}

void AddPortal(Words words) {
    const Vec3 origin = words.Vector();
    Exhibit(PortalMarkerAt(origin, words.More() ? words.Vector() : origin));
}

void AddDynamicLight(Words words) {
    const Vec3 origin = words.Vector();
    const float radius = words.Number();
    const Vec3 color = words.Vector();
    exhibits.push_back([=] { AddLight(origin, radius, color); });
}

void AddPolygon(Words words) {
    const int material = words.Material();
    const Vec3 middle = words.Vector();
    // Brought to length 1, so that the radius alone sets the size of the square.
    const Vec3 normal = Normalize(words.Vector());
    const std::vector<Vec3> square = Square(middle, normal, words.Number());
    // The polygon is the whole square, so the texture coordinates run from 0 to 1 across it.
    ExhibitPolygon(material, square, square);
}

void AddDecal(Words words) {
    constexpr int MAX_POINTS = 1024;
    constexpr int MAX_FRAGMENTS = 256;
    constexpr float DEPTH = 20;

    const int material = words.Material();
    const Vec3 middle = words.Vector();
    const Vec3 normal = Normalize(words.Vector());
    const std::vector<Vec3> square = Square(middle, normal, words.Number());
    // Projects the square against its normal, 20 units deep. This happens once, when the command
    // is given; later frames replay the resulting pieces.
    const auto [points, fragments] = Call<CG_R_MARK_FRAGMENTS>(square, -normal * DEPTH, MAX_POINTS, MAX_FRAGMENTS);
    // The fragments share one array of points: one with first point 4 and 3 points takes points 4,
    // 5 and 6. Texture coordinates are measured on the original square, so that the pieces fit
    // together.
    for (markFragment_t fragment : fragments)
        ExhibitPolygon(material, std::span(points).subspan(fragment.firstPoint, fragment.numPoints), square);
    Module::Print(Str::Format("Decal fragments: %d", fragments.size()));
}

void TestVisibility(Words words) {
    if (!words.More()) {
        for (int test : visTests)
            Module::Print(Str::Format("Visibility test %d: %.2f", test, Call<CG_R_CHECK_VISIBILITY>(test)));
        return;
    }
    const Vec3 position = words.Vector();
    const float radius = words.Number();
    // The new handle is copied out of the list, so the closure does not depend on the list's
    // storage, which moves as it grows.
    const int test = visTests.emplace_back(Call<CG_R_REGISTER_VISTEST>());
    exhibits.push_back([=] { Queue<CG_R_ADD_VISTEST_TO_SCENE>(test, position, 0.0f, radius); });
}

// With a position the sound is started at that place, otherwise as a local sound without one.
void PlaySound(Words words) {
    const int sample = Call<CG_S_REGISTER_SOUND>(words.Text());
    if (words.More())
        Queue<CG_S_START_SOUND>(true, words.Vector(), 0, sample);
    else
        Queue<CG_S_START_LOCAL_SOUND>(sample);
}

void PlayMusic(Words words) {
    const std::string leadIn = words.Text();
    Queue<CG_S_START_MUSIC>(leadIn, words.Text());
}

/// Where a model's tag is in one of its frames, in the model's space.
void PrintTag(Words words) {
    const std::string model = words.Text();
    refEntity_t entity = ModelAt(Call<CG_R_REGISTER_MODEL>(model), Vec3(0));
    const std::string tag = words.Text();
    // Both frames are the same, so there is no blend between two poses.
    entity.frame = entity.oldframe = Str::Atoi(words.Text());
    const auto [orientation, index] = Call<CG_R_LERP_TAG>(entity, tag, 0);
    // A negative index means that the tag was not found.
    if (index < 0)
        return Module::Print(Str::Format("%s has no tag %s", model, tag));
    const Vec3 at = orientation.origin;
    Module::Print(Str::Format("Tag %s of %s: %d at %g %g %g", tag, model, index, at.x, at.y, at.z));
}

/// The names that can be given to the other commands: the files of the loaded paks under a folder, in order.
void ListFiles(Words words) {
    const std::string folder = words.More() ? words.Text() : "";
    std::vector<std::string> names;
    for (VM::PakFileRecord& file : Call<VM::FSGetStateMsg>().files) {
        // Compares the start of the name as plain text, so "mod" also finds what is under
        // "models/". An empty folder matches every name.
        if (file.name.starts_with(folder))
            names.push_back(std::move(file.name));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        Module::Print(name);
    Module::Print(Str::Format("%d files", names.size()));
}

// One row of the command table. The text of the arguments is only for the usage line; what is
// enforced is the list of counts.
struct Command {
    std::string_view name;
    std::string_view arguments;
    std::string_view description;
    /// The numbers of arguments that it can take.
    std::vector<int> counts;
    void (*run)(Words);
};

// The counts leave out the command's name. The functions rely on them and do not check for missing
// required words themselves.
const Command COMMANDS[] = {
    {"view.clear", "", "drops all that was added, and hides the menu and the game", {0}, Clear},
    {"view.camera", "[<x y z> <pitch yaw roll> [fovX]]", "fixes or frees the camera", {0, 6, 7}, SetCamera},
    {"view.pic", "<material> <x y w h>", "shows a picture, in window pixels", {5}, AddPicture},
    {"view.model", "<model> <x y z> [yaw [frame [animation]]]", "shows a model", {4, 5, 6, 7}, AddModel},
    {"view.sprite", "<material> <x y z> <radius>", "shows a sprite", {5}, AddSprite},
    {"view.polygon", "<material> <x y z> <normal x y z> <radius>", "shows a square", {8}, AddPolygon},
    {"view.decal", "<material> <x y z> <normal x y z> <radius>", "projects a square onto the map", {8}, AddDecal},
    {"view.light", "<x y z> <radius> <r g b>", "adds a dynamic light", {7}, AddDynamicLight},
    {"view.portal", "<x y z> [camera x y z]", "marks a portal, or without a camera a mirror", {3, 6}, AddPortal},
    {"view.vistest", "[<x y z> <radius>]", "adds a visibility test, or prints their results", {0, 4}, TestVisibility},
    {"view.sound", "<sound> [x y z]", "plays a sound once", {1, 4}, PlaySound},
    {"view.music", "<lead> [loop]", "starts music", {1, 2}, PlayMusic},
    {"view.tag", "<model> <tag> [frame]", "prints where a model's tag is", {2, 3}, PrintTag},
    {"view.files", "[folder]", "lists the files of the paks that can be shown or played", {0, 1}, ListFiles},
};

void Run(const Command& command, const Cmd::Args& args) {
    // The command "view.camera 1 2 3" has an Argc of 4, and 3 is not among 0, 6 and 7, so it
    // prints the usage and changes nothing.
    if (std::count(command.counts.begin(), command.counts.end(), args.Argc() - 1) == 0) {
        Module::Print(Str::Format("usage: %s %s", command.name, command.arguments));
        return;
    }
    command.run(Words(args));
    // Sends what the command has queued, such as the start of a sound, without leaving it for a
    // later frame.
    Flush();
}

} // namespace

void AddCommands() {
    // The closures refer to the rows of the table, which is possible because the table lives as
    // long as the program.
    for (const Command& command : COMMANDS)
        Module::AddCommand(command.name, command.description, [&](const Cmd::Args& args) { Run(command, args); });
}

bool ShowsGame() {
    return showsGame;
}

std::optional<Camera> FixedCamera() {
    return fixedCamera;
}

void AddToScene() {
    for (const auto& add : exhibits)
        add();
}

void DrawOwnScene() {
    using namespace std::chrono;
    // Set at the first call, so the time of the scene starts near 0. A steady clock does not jump
    // when the system time is changed.
    static const auto start = steady_clock::now();

    const Camera camera = fixedCamera.value_or(Camera{});
    // Done even with nothing to draw, so that sounds are still heard from the camera.
    ListenFrom(camera, 0);
    if (!exhibits.empty()) {
        AddToScene();
        RenderScene(camera, static_cast<int>((steady_clock::now() - start) / 1ms), REFDEF_NOWORLD);
    }
}

void DrawPictures() {
    for (const auto& [place, material] : pictures)
        Canvas::DrawPicture(place, material);
}

} // namespace CGame::Viewer
