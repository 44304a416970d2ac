// Lists the lights of one layer that can reach a tile: those of index u_lightLayer + 4k whose sphere meets the part of
// the view's frustum that the tile covers between its least and its largest distance. Each component of the result
// holds four light numbers of 8 bits; a light of index i is number i / 4 + 1, and 0 ends the list.

struct Light {
    vec3 center;
    float radius;
    vec3 color;
    float type;
    vec3 direction;
    float angle;
};

layout(std140) uniform u_Lights {
    Light lights[MAX_REF_LIGHTS];
};

uniform sampler2D u_DepthMap;
uniform int u_numLights;
uniform int u_lightLayer;
uniform mat4 u_ModelMatrix; // world to view
uniform vec3 u_zFar; // the half extents of the far plane, then its distance

IN(smooth) vec2 var_TilePosition;
IN(smooth) vec2 var_WindowPosition;

DECLARE_OUTPUT(uvec4)

const int LAYERS = 4;
const int LIGHTS_PER_LAYER = 16;
// Numbers are 8 bits wide, so the last lights cannot be listed.
const int LISTED_LIGHTS = LAYERS * 255;
// Weak lights are widened, lest their light end at a tile's border.
const float LEAST_RADIUS = 64.0;

// A corner of the tile on the far plane.
vec3 FarCorner(vec2 corner) {
    return u_zFar * vec3(corner, -1.0);
}

// Whether the sphere meets the space inside all planes. The planes face outwards; each that cuts the sphere shrinks it
// to the circle of the cut before the next is tried.
bool SphereMeets(vec4 planes[6], vec3 centre, float radius) {
    for (int i = 0; i < 6; i++) {
        float distance = dot(planes[i].xyz, centre) + planes[i].w;
        if (distance >= radius)
            return false;
        if (distance >= 0.0) {
            centre -= distance * planes[i].xyz;
            radius = sqrt(radius * radius - distance * distance);
        }
    }
    return radius > 0.0;
}

void main() {
    vec2 range = texture2D(u_DepthMap, 0.5 * var_TilePosition + 0.5).xy; // largest, least
    vec3 bottomLeft = FarCorner(var_WindowPosition + vec2(-1.0, -1.0) * r_tileStep);
    vec3 bottomRight = FarCorner(var_WindowPosition + vec2(1.0, -1.0) * r_tileStep);
    vec3 topRight = FarCorner(var_WindowPosition + vec2(1.0, 1.0) * r_tileStep);
    vec3 topLeft = FarCorner(var_WindowPosition + vec2(-1.0, 1.0) * r_tileStep);

    vec4 planes[6];
    planes[0] = vec4(normalize(cross(bottomLeft, bottomRight)), 0.0);
    planes[1] = vec4(normalize(cross(bottomRight, topRight)), 0.0);
    planes[2] = vec4(normalize(cross(topRight, topLeft)), 0.0);
    planes[3] = vec4(normalize(cross(topLeft, bottomLeft)), 0.0);
    planes[4] = vec4(0.0, 0.0, 1.0, range.y);
    planes[5] = vec4(0.0, 0.0, -1.0, -range.x);

    uvec4 numbers = uvec4(0u);
    int count = 0;
    int end = min(u_numLights, LISTED_LIGHTS);
    for (int i = u_lightLayer; i < end && count < LIGHTS_PER_LAYER; i += LAYERS) {
        vec3 centre = (u_ModelMatrix * vec4(lights[i].center, 1.0)).xyz;
        float radius = max(2.0 * lights[i].radius, LEAST_RADIUS);
        if (!SphereMeets(planes, centre, radius))
            continue;
        int component = count / 4;
        numbers[component] = (numbers[component] << 8u) | uint(i / LAYERS + 1);
        count++;
    }
    outputColor = numbers;
}
