/*
 * Turns the text of a probe cache into a record and back. Reading moves one shared cursor through
 * the lines: first the key, then the settings, then the counts and the lists whose lengths they
 * give, so the order of the steps is the file's layout. The first failure ends the read with a
 * message, while a file of another version succeeds with nothing but its key. The writer emits the
 * lines in the same order.
 */
#include "engine/renderer/world/probe_cache.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "common/format.h"

namespace {

/// The file's lines, one at a time, each without its "\n" and its carriage returns at the end.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    // An empty line comes back as an empty view, and only the end of the text as nullopt. A last
    // line without "\n" still counts.
    std::optional<std::string_view> Next() {
        if (rest_.empty())
            return std::nullopt;
        const size_t end = rest_.find('\n');
        std::string_view line = rest_.substr(0, end);
        rest_ = end == rest_.npos ? std::string_view() : rest_.substr(end + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

    /// At most this many lines are left.
    size_t Remaining() const { return static_cast<size_t>(std::count(rest_.begin(), rest_.end(), '\n')) + 1; }

    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// The number must fill the whole field: "12x" fails, since from_chars stops before its end, and so
// does " 12", as it skips no spaces.
template <typename T>
bool ParseNumber(std::string_view field, T& value) {
    if (field.empty())
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return false;
    // from_chars also takes "inf" and "nan" for floats.
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(value);
    return true;
}

/// A line of exactly as many numbers as `values` has, each after a single space but the first.
template <typename T, size_t N>
bool ParseFields(std::optional<std::string_view> line, std::array<T, N>& values) {
    if (!line)
        return false;
    std::string_view rest = *line;
    for (size_t i = 0; i < N; i++) {
        // The last field takes all that is left, so a surplus number makes it fail: for two
        // values, "1 2 3" ends in the field "2 3". Two spaces in a row leave an empty field, which
        // fails too.
        const size_t space = i + 1 < N ? rest.find(' ') : rest.npos;
        if (i + 1 < N && space == rest.npos)
            return false;
        if (!ParseNumber(rest.substr(0, space), values[i]))
            return false;
        rest = space == rest.npos ? std::string_view() : rest.substr(space + 1);
    }
    return true;
}

Result<void> ReadKey(Lines& lines, ProbeCacheFile& cache) {
    const std::optional<std::string_view> first = lines.Next();
    const size_t space = first ? first->find(' ') : std::string_view::npos;
    if (space == std::string_view::npos || !ParseNumber(first->substr(0, space), cache.version))
        return Failure("the first line holds no version and map header");
    cache.header = first->substr(space + 1);
    return {};
}

/// The key, and for the current version the size and spacing: what the file was made for.
Result<void> ReadHead(Lines& lines, ProbeCacheFile& cache) {
    // Another version returns here as a success, so callers must look at the version before they
    // use more than the key.
    if (Result<void> key = ReadKey(lines, cache); !key || cache.version != ProbeCacheFile::VERSION)
        return key;
    std::array<uint32_t, 2> parameters;
    if (!ParseFields(lines.Next(), parameters))
        return Failure("the second line holds no probe size and spacing");
    cache.probeSize = parameters[0];
    cache.spacing = parameters[1];
    return {};
}

Result<void> ReadBody(Lines& lines, ProbeCacheFile& cache) {
    std::array<uint32_t, 4> counts;
    if (!ParseFields(lines.Next(), counts))
        return Failure("the third line holds no grid size and probe count");
    cache.gridSize = {counts[0], counts[1], counts[2]};
    uint64_t numCells = 0;
    // The product of two 32-bit counts fits 64 bits; only the third factor can overflow.
    const bool overflows = __builtin_mul_overflow(uint64_t{counts[0]} * counts[1], counts[2], &numCells);
    // Each probe and cell needs a line, so the text bounds what is allocated.
    if (overflows || uint64_t{counts[3]} + numCells > lines.Remaining())
        return Failure("it ends before its %u probes and %u cells", counts[3], numCells);

    cache.origins.resize(counts[3]);
    for (size_t i = 0; i < cache.origins.size(); i++) {
        std::array<float, 3> origin;
        if (!ParseFields(lines.Next(), origin))
            return Failure("the origin of probe %u is no three numbers", i + 1);
        cache.origins[i] = {origin[0], origin[1], origin[2]};
    }

    cache.cells.resize(numCells);
    for (size_t i = 0; i < cache.cells.size(); i++) {
        std::array<uint32_t, 1> probe;
        // Zero is the default probe and `origins[i]` belongs to probe i + 1, so the count itself
        // is still valid: with 3 probes, a cell may hold 0 to 3.
        if (!ParseFields(lines.Next(), probe) || probe[0] > counts[3])
            return Failure("cell %u names no probe of the %u", i, counts[3]);
        cache.cells[i] = probe[0];
    }
    // The "\n" of the last cell's line went with it, but a further blank line is refused.
    if (!lines.AtEnd())
        return Failure("more follows its last cell");
    return {};
}

} // namespace

Result<ProbeCacheFile> ReadProbeCacheHead(std::string_view text) {
    ProbeCacheFile cache;
    Lines lines(text);
    if (Result<void> head = ReadHead(lines, cache); !head)
        return head.Error();
    return cache;
}

Result<ProbeCacheFile> ReadProbeCache(std::string_view text) {
    ProbeCacheFile cache;
    Lines lines(text);
    if (Result<void> head = ReadHead(lines, cache); !head)
        return head.Error();
    if (cache.version != ProbeCacheFile::VERSION)
        return cache;
    if (Result<void> body = ReadBody(lines, cache); !body)
        return body.Error();
    return cache;
}

// The header goes out as it stands, so a newline in it would shift the later lines. The number of
// cells isn't written: the reader takes it from the grid size, so `cells` must hold exactly x * y
// * z entries.
std::string WriteProbeCache(const ProbeCacheFile& cache) {
    std::string text = Str::Format("%u %s\n", cache.version, cache.header);
    text += Str::Format("%u %u\n", cache.probeSize, cache.spacing);
    text += Str::Format("%u %u %u %u\n", cache.gridSize.x, cache.gridSize.y, cache.gridSize.z, cache.origins.size());
    for (Vec3 origin : cache.origins)
        text += Str::Format("%f %f %f\n", origin.x, origin.y, origin.z);
    for (uint32_t probe : cache.cells)
        text += Str::Format("%u\n", probe);
    return text;
}
