/*
 * Answers cgame's questions about the world: what is visible from where, how a point is lit, which
 * surfaces a decal covers, and the map's entity text. The handlers turn the renderer's optional
 * values and filled buffers into replies that own their data. Two questions also come as batches,
 * which answer many requests in one call, in the order of the requests.
 */
#include "abi/cgame_syscalls.h"
#include "common/errors.h"
#include "engine/client/cgame/calls.h"
#include "engine/client/re.h"
#include "engine/vm/buffer_size.h"

namespace CGameCall {
namespace {

/// Room for the polygons of one decal, in the sizes that the module asks for.
class MarkBuffers {
public:
    MarkBuffers(int maxPoints, int maxFragments) : points_(Checked(maxPoints)), fragments_(Checked(maxFragments)) {}

    /// The points are only those that the fragments use, unless `allPoints`.
    MarkResult Project(std::span<const Vec3> polygon, Vec3 projection, bool allPoints) {
        // The renderer returns how many fragments it made, and only those at the front of the
        // buffer are valid.
        const auto made = std::span(fragments_).first(re.MarkFragments(polygon, projection, points_, fragments_));
        // Takes the last fragment to end furthest into the points: if it starts at 7 and has 4
        // points, 11 are in use.
        const size_t used = made.empty() ? 0 : made.back().firstPoint + made.back().numPoints;
        const auto points = std::span(points_).first(allPoints ? points_.size() : used);
        // The lists are copied, because the next projection overwrites the buffers.
        return {{points.begin(), points.end()}, {made.begin(), made.end()}};
    }

private:
    // Runs before the buffers are allocated, so a negative size never becomes a huge size_t and
    // neither buffer exceeds 65536 elements.
    static size_t Checked(int maximum) {
        constexpr int LIMIT = 1 << 16;
        if (maximum < 0 || maximum > LIMIT)
            Sys::Drop("Bad maximum for mark fragments: %d", maximum);
        return maximum;
    }

    std::vector<Vec3> points_;
    std::vector<markFragment_t> fragments_;
};

// The reply holds all `maxPoints` points, even if few or none were used.
MarkResult MarkFragments(const std::vector<Vec3>& polygon, Vec3 projection, int maxPoints, int maxFragments) {
    return MarkBuffers(maxPoints, maxFragments).Project(polygon, projection, true);
}

std::vector<MarkResult> MarkFragmentsBatch(int maxPoints, int maxFragments, const std::vector<MarkRequest>& requests) {
    // One pair of buffers serves every request. It is not cleared in between, so each result takes
    // only the points in use and none left over from an earlier request.
    MarkBuffers buffers(maxPoints, maxFragments);
    std::vector<MarkResult> results;
    for (const auto& [polygon, projection] : requests)
        results.push_back(buffers.Project(polygon, projection, false));
    return results;
}

std::pair<bool, std::string> GetEntityToken(int size) {
    const size_t room = VM::RoomInBuffer(size);
    const auto token = re.GetEntityToken();
    // False with an empty string means that the renderer had no token to give; a token longer than
    // the room is cut.
    return {token.has_value(), token ? std::string(token->substr(0, room)) : ""};
}

std::vector<bool> InPVSBatch(Vec3 from, const std::vector<Vec3>& points) {
    std::vector<bool> visible;
    for (Vec3 point : points)
        visible.push_back(re.inPVS(from, point));
    return visible;
}

// The last value tells whether the renderer had an answer: 1 if so, else 0.
std::tuple<Vec3, Vec3, Vec3, int32_t> LightForPoint(Vec3 point) {
    const auto light = re.LightForPoint(point);
    if (!light)
        return {};
    return {light->ambient, light->directed, light->direction, 1};
}

} // namespace

void ServeWorld(IPC::Dispatcher& call) {
    call.On<CG_R_LOAD_WORLD_MAP>(re.LoadWorldMap);
    call.On<CG_R_GET_ENTITY_TOKEN>(GetEntityToken);
    call.On<CG_R_IN_PVS>(re.inPVS);
    call.On<CG_R_IN_PVS_BATCH>(InPVSBatch);
    call.On<CG_R_IN_PVVS>(re.inPVVS);
    call.On<CG_R_LIGHT_FOR_POINT>(LightForPoint);
    call.On<CG_R_MARK_FRAGMENTS>(MarkFragments);
    call.On<CG_R_MARK_FRAGMENTS_BATCH>(MarkFragmentsBatch);
    call.On<CG_R_REGISTER_VISTEST>(re.RegisterVisTest);
    call.On<CG_R_CHECK_VISIBILITY>(re.CheckVisibility);
}

} // namespace CGameCall
