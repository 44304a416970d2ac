# Reports every include that goes against the layers. A folder may include itself and what stands on an earlier line
# of its list; folders on one line do not know each other.
BEGIN {
    order("common")
    order("abi")
    order("engine/core")
    order("engine/filesystem")
    order("engine/network engine/vm engine/audio engine/sys")
    order("engine/server engine/renderer")
    order("engine/client")
    order("engine/app")

    room("formats")
    room("gl")
    room("glsl")
    room("image")
    room("material")
    room("world model text")
    room("scene")
    room("backend")
    room("gpu_driven")
    room(".")
}

function number(names, ranks,    list, i) {
    split(names, list)
    lines++
    for (i in list)
        ranks[list[i]] = lines
}
function order(names) { number(names, layerRank) }
function room(names) { number(names, roomRank) }

function layerOf(path,    part) {
    split(path, part, "/")
    return part[1] == "engine" ? part[1] "/" part[2] : part[1]
}
function roomOf(path,    part) { return split(path, part, "/") > 3 ? part[3] : "." }
function below(a, b, ranks) { return a == b || (a in ranks && b in ranks && ranks[a] < ranks[b]) }

function allowed(file, header,    from, to) {
    from = layerOf(file)
    to = layerOf(header)
    if (from == "standin")
        return to == "standin" || to == "common" || to == "abi"
    if (from == "engine/renderer" && to == from)
        return below(roomOf(header), roomOf(file), roomRank)
    return below(to, from, layerRank)
}

FILENAME ~ /^src\// && /^#include "/ {
    split($0, quoted, "\"")
    if (!allowed(substr(FILENAME, 5), quoted[2])) {
        print FILENAME ":" FNR ": may not include " quoted[2]
        failed = 1
    }
}

END { exit failed }
