#pragma once

#include "abi/client_state.h"
#include "abi/key.h"
#include "abi/mark_fragment.h"
#include "abi/orientation.h"
#include "abi/poly_vert.h"
#include "abi/protocol.h"
#include "abi/ref_entity.h"
#include "abi/refdef.h"
#include "abi/snapshot.h"
#include "abi/user_command.h"
#include "common/color.h"

// What cgame asks of the client. A buffer size cuts a text to one byte less, and ends the game if it is below 1.
namespace CGameCall {

/// Sent on the channel, and answered.
template <int Minor, typename Args = IPC::Args<>, typename Reply = IPC::Reply<>>
using Answered = IPC::SyncMessage<IPC::Id<VM::MAJOR_GAME, Minor>, Args, Reply>;

/// Sent on the channel, and not answered.
template <int Minor, typename... Args>
using Told = IPC::Message<IPC::Id<VM::MAJOR_GAME, Minor>, IPC::Args<Args...>>;

/// Written to the command buffer; on the channel it ends the game.
template <int Minor, typename... Args>
using Queued = Told<Minor, Args...>;

using IPC::Args;
using IPC::Reply;
using Keyboard::Key;
using std::string;
using std::vector;

/// (polygon, projection)
using MarkRequest = std::pair<vector<Vec3>, Vec3>;
/// (points, the polygons that they make)
using MarkResult = std::pair<vector<Vec3>, vector<markFragment_t>>;

// The game.

/// (command line): reaches the server once and in order.
using CG_SEND_CLIENT_COMMAND = Answered<0, Args<string>>;
/// Draws and shows a frame now, as for a loading screen.
using CG_UPDATE_SCREEN = Answered<1>;
/// () -> (number, server time) of the latest snapshot
using CG_GET_CURRENT_SNAPSHOT_NUMBER = Answered<4, Args<>, Reply<int32_t, int32_t>>;
/// (number, at most the latest) -> (found, snapshot). The last 32 numbers are kept, and some of them were lost.
using CG_GET_SNAPSHOT = Answered<5, Args<int32_t>, Reply<bool, snapshot_t>>;
/// () -> the number of the latest user command
using CG_GET_CURRENT_CMD_NUMBER = Answered<6, Args<>, Reply<int32_t>>;
/// (number, at most the latest) -> (found, user command). The last 64 are kept.
using CG_GET_USER_CMD = Answered<7, Args<int32_t>, Reply<bool, usercmd_t>>;
/// (weapon, flags, scale of mouse motion) for the user commands from now on
using CG_SET_USER_CMD_VALUE = Told<8, int32_t, int32_t, float>;
/// (buffer size, text) -> the text as one argument of a client command
using CG_QUOTE_STRING = Answered<11, Args<int32_t, string>, Reply<string>>;
/// (team): 1 and 2 have key bindings of their own, and all others share the third set.
using CG_ON_TEAM_CHANGED = Answered<12, Args<int32_t>>;

// Sound.

/// (name) -> sample
using CG_S_REGISTER_SOUND = Answered<21, Args<string>, Reply<int32_t>>;
/// (at the origin and not on the entity, origin, entity, sample)
using CG_S_START_SOUND = Queued<14, bool, Vec3, int32_t, int32_t>;
/// (sample)
using CG_S_START_LOCAL_SOUND = Queued<15, int32_t>;
/// Loops that are not added again fade out.
using CG_S_CLEAR_LOOPING_SOUNDS = Queued<16>;
/// (entity, sample)
using CG_S_ADD_LOOPING_SOUND = Queued<17, int32_t, int32_t>;
/// (entity)
using CG_S_STOP_LOOPING_SOUND = Queued<18, int32_t>;
/// (entity, position)
using CG_S_UPDATE_ENTITY_POSITION = Queued<19, int32_t, Vec3>;
/// (the entity at whose position it listens, axis)
using CG_S_SET_LISTENER = Queued<20, int32_t, Axis>;
/// (lead-in, loop)
using CG_S_START_MUSIC = Queued<22, string, string>;
using CG_S_STOP_MUSIC = Queued<23>;
/// (entity, velocity)
using CG_S_UPDATE_ENTITY_VELOCITY = Queued<24, int32_t, Vec3>;
/// (entity, position, velocity)
using CG_S_UPDATE_ENTITY_POSITION_VELOCITY = Queued<25, int32_t, Vec3, Vec3>;
/// (slot 0 to 2, preset, its share of the mix)
using CG_S_SET_REVERB = Queued<26, int32_t, string, float>;
/// Samples that are not registered again between these two are freed.
using CG_S_BEGIN_REGISTRATION = Queued<27>;
using CG_S_END_REGISTRATION = Queued<28>;

// Materials.

/// (name, registration flags) -> shader; 0 is the default one
using CG_R_REGISTER_SHADER = Answered<37, Args<string, int32_t>, Reply<int32_t>>;
/// (name) -> skin
using CG_R_REGISTER_SKIN = Answered<36, Args<string>, Reply<int32_t>>;
/// (the states that a material's "when" can name, separated by commas)
using CG_R_SET_ALT_SHADER_TOKENS = Told<29, string>;
/// (shader) -> name
using CG_R_GET_SHADER_NAME_FROM_HANDLE = Answered<30, Args<int32_t>, Reply<string>>;
/// (old name, new name, time offset)
using CG_R_REMAP_SHADER = Told<56, string, string, string>;
/// (shader) -> (width, height) of its base image, or zeros
using CG_R_GET_TEXTURE_SIZE = Answered<70, Args<int32_t>, Reply<int32_t, int32_t>>;
/// (RGBA pixels, width, height) -> shader
using CG_R_GENERATE_TEXTURE = Answered<71, Args<Bytes, int32_t, int32_t>, Reply<int32_t>>;

// The world.

/// (path of the map)
using CG_R_LOAD_WORLD_MAP = Told<34, string>;
/// (buffer size) -> (there was one, the next token of the map's entity text)
using CG_R_GET_ENTITY_TOKEN = Answered<9, Args<int32_t>, Reply<bool, string>>;
/// (point, point) -> one may be seen from the other
using CG_R_IN_PVS = Answered<57, Args<Vec3, Vec3>, Reply<bool>>;
/// The same for each of several second points.
using CG_R_IN_PVS_BATCH = Answered<58, Args<Vec3, vector<Vec3>>, Reply<vector<bool>>>;
/// (point, point) -> one may be seen from somewhere that may be seen from the other
using CG_R_IN_PVVS = Answered<33, Args<Vec3, Vec3>, Reply<bool>>;
/// (point) -> (ambient light, directed light, its direction, 1 if the map has a light grid)
using CG_R_LIGHT_FOR_POINT = Answered<59, Args<Vec3>, Reply<Vec3, Vec3, Vec3, int32_t>>;
/// (polygon, projection, most points, most fragments) -> a decal, with its points filled up to the most
using CG_R_MARK_FRAGMENTS = Answered<2, Args<vector<Vec3>, Vec3, int32_t, int32_t>, Reply<MarkResult>>;
/// (most points, most fragments, requests) -> a decal for each, with only the points that it uses
using CG_R_MARK_FRAGMENTS_BATCH = Answered<3, Args<int32_t, int32_t, vector<MarkRequest>>, Reply<vector<MarkResult>>>;

// Models.

/// (name, or "*n" for one of the map's) -> model, or 0
using CG_R_REGISTER_MODEL = Answered<35, Args<string>, Reply<int32_t>>;
/// (model) -> its bounds
using CG_R_MODEL_BOUNDS = Answered<54, Args<int32_t>, Reply<Bounds>>;
/// (entity, tag name, first index to look at) -> (the tag in model space, its index or -1)
using CG_R_LERP_TAG = Answered<55, Args<refEntity_t, string, int32_t>, Reply<orientation_t, int32_t>>;
/// (name) -> animation, or 0
using CG_R_REGISTER_ANIMATION = Answered<60, Args<string>, Reply<int32_t>>;
/// (animation, start frame, end frame, fraction, keep the root at the origin) -> (pose, 1 on success)
using CG_R_BUILD_SKELETON = Answered<61, Args<int32_t, int32_t, int32_t, float, bool>, Reply<refSkeleton_t, int32_t>>;
/// (model, bone name) -> index, or -1
using CG_R_BONE_INDEX = Answered<62, Args<int32_t, string>, Reply<int32_t>>;
/// (animation) -> frames
using CG_R_ANIM_NUM_FRAMES = Answered<63, Args<int32_t>, Reply<int32_t>>;
/// (animation) -> frames a second
using CG_R_ANIM_FRAME_RATE = Answered<64, Args<int32_t>, Reply<int32_t>>;

// Scenes.

using CG_R_CLEAR_SCENE = Queued<39>;
using CG_R_ADD_REF_ENTITY_TO_SCENE = Queued<40, refEntity_t>;
/// (shader, vertices)
using CG_R_ADD_POLY_TO_SCENE = Queued<41, int32_t, vector<polyVert_t>>;
/// (shader, vertices, vertices of each polygon, polygons). Ignored unless the list covers the counts.
using CG_R_ADD_POLYS_TO_SCENE = Queued<42, int32_t, vector<polyVert_t>, int32_t, int32_t>;
/// (origin, radius, intensity, red, green, blue, shader, flags)
using CG_R_ADD_LIGHT_TO_SCENE = Queued<43, Vec3, float, float, float, float, float, int32_t, int32_t>;
/// (origin, radius, red, green, blue)
using CG_R_ADD_SIMPLE_LIGHT_TO_SCENE = Queued<44, Vec3, float, float, float, float>;
/// Draws what was added since the last scene.
using CG_R_RENDER_SCENE = Queued<45, refdef_t>;
/// (slot 0 to 3, shader)
using CG_R_SET_COLOR_GRADING = Queued<69, int32_t, int32_t>;
/// () -> visibility test, or 0
using CG_R_REGISTER_VISTEST = Answered<65, Args<>, Reply<int32_t>>;
/// (test, position, how far to move it towards the viewer, area)
using CG_R_ADD_VISTEST_TO_SCENE = Queued<66, int32_t, Vec3, float, float>;
/// (test) -> the share of it that was last seen
using CG_R_CHECK_VISIBILITY = Answered<67, Args<int32_t>, Reply<float>>;
/// (test)
using CG_R_UNREGISTER_VISTEST = Queued<68, int32_t>;

// 2D drawing, in window pixels from the top left.

using CG_R_SET_COLOR = Queued<49, Color::Color>;
/// (x, y, width, height, s1, t1, s2, t2, shader)
using CG_R_DRAW_STRETCH_PIC = Queued<52, float, float, float, float, float, float, float, float, int32_t>;
/// The same, and an angle.
using CG_R_DRAW_ROTATED_PIC = Queued<53, float, float, float, float, float, float, float, float, int32_t, float>;
/// (vertices, how many count, indexes, how many count, x offset, y offset, shader). Ignored unless the lists cover the
/// counts, and the vertices the indexes.
using CG_R_DRAW_2D_POLYS_INDEXED =
    Queued<46, vector<polyVert_t>, int32_t, vector<int32_t>, int32_t, int32_t, int32_t, int32_t>;
/// (left, top, right, bottom)
using CG_R_SET_CLIP_REGION = Queued<50, Vec4>;
using CG_R_RESET_CLIP_REGION = Queued<51>;
using CG_R_SCISSOR_ENABLE = Queued<31, bool>;
/// (x, y, width, height), from the bottom left
using CG_R_SCISSOR_SET = Queued<32, int32_t, int32_t, int32_t, int32_t>;
using CG_R_SET_MATRIX_TRANSFORM = Queued<47, Mat4>;
using CG_R_RESET_MATRIX_TRANSFORM = Queued<48>;

// Keys, buttons and the mouse.

/// (up to 16 names, separated by commas): name n gets a "+" and a "-" command for bit n of a user command's buttons.
using CG_REGISTER_BUTTON_COMMANDS = Told<10, string>;
/// From a "+" command of the module's own: releasing the key that ran it is to run the "-" command.
using CG_PREPARE_KEY_UP = Answered<13>;
/// Releases the module's buttons.
using CG_CLEAR_BUTTON_STATES = Told<80>;
/// () -> the KEYCATCH flags
using CG_KEY_GET_CATCHER = Answered<72, Args<>, Reply<int32_t>>;
using CG_KEY_SET_CATCHER = Told<73, int32_t>;
/// (team, commands) -> the keys that are bound to each
using CG_KEY_GET_KEYS_FOR_BINDS = Answered<74, Args<int32_t, vector<string>>, Reply<vector<vector<Key>>>>;
using CG_KEY_GET_CONSOLE_KEYS = Answered<75, Args<>, Reply<vector<Key>>>;
using CG_KEY_SET_CONSOLE_KEYS = Told<76, vector<Key>>;
/// (scan code) -> the code point that it types, or 0
using CG_KEY_GET_CHAR_FOR_SCANCODE = Answered<77, Args<int32_t>, Reply<int32_t>>;
/// (key, team, command)
using CG_KEY_SET_BINDING = Told<78, Key, int32_t, string>;
/// Releases every held key.
using CG_KEY_CLEAR_STATES = Told<79>;
/// (keys) -> each is held; for K_KP_NUMLOCK, the lock is on
using CG_KEY_GET_DOWN_STATES = Answered<81, Args<vector<Key>>, Reply<vector<bool>>>;
using CG_SET_MOUSE_MODE = Told<82, MouseMode>;

// The server browser. A source is a serverSource_t.

/// (source) -> entries
using CG_LAN_GET_SERVER_COUNT = Answered<83, Args<int32_t>, Reply<int32_t>>;
/// (source, entry, buffer size) -> info string
using CG_LAN_GET_SERVER_INFO = Answered<84, Args<int32_t, int32_t, int32_t>, Reply<string>>;
/// (source, entry) -> milliseconds, or -1
using CG_LAN_GET_SERVER_PING = Answered<85, Args<int32_t, int32_t>, Reply<int32_t>>;
/// (source, entry or -1 for all, visible)
using CG_LAN_MARK_SERVER_VISIBLE = Told<86, int32_t, int32_t, bool>;
/// (source, entry)
using CG_LAN_SERVER_IS_VISIBLE = Answered<87, Args<int32_t, int32_t>, Reply<bool>>;
/// (source) -> pinging goes on. Repeated calls ping the visible entries.
using CG_LAN_UPDATE_VISIBLE_PINGS = Answered<88, Args<int32_t>, Reply<bool>>;
/// (source)
using CG_LAN_RESET_PINGS = Told<89, int32_t>;
/// (address, buffer size) -> (status, 1 once it has come). Repeated calls ask for it.
using CG_LAN_SERVER_STATUS = Answered<90, Args<string, int32_t>, Reply<string, int32_t>>;
/// Frees every slot for such queries. None is free before the first call.
using CG_LAN_RESET_SERVER_STATUS = Told<91>;

} // namespace CGameCall
