// Ambient occlusion from the depth buffer alone. Around each pixel, pairs of depth samples opposite each other tell
// how far the surface bends towards the viewer there: a crease darkens, a flat surface does not. Each sample is a
// gather of four depths, and neighbouring pixels take different offsets, so that six gathers a side suffice.

uniform sampler2D u_DepthMap;
uniform vec3 u_UnprojectionParams;
uniform vec3 u_zFar; // the size of a pixel at distance 1, in x and y; the far distance

DECLARE_OUTPUT(vec4)

const float haloCutOff = 15.0;

// A depth-buffer value as a positive distance from the viewer.
vec4 ViewDistance(in vec4 depth) {
    return u_UnprojectionParams.x / (u_UnprojectionParams.y * depth - u_UnprojectionParams.z);
}

float ViewDistance(in float depth) {
    return ViewDistance(vec4(depth)).x;
}

// How much the surface at the lanes' texels closes around the centre, and the lanes' weights.
void Occlude(in vec2 st, in vec2 texel, in float centre, in vec2 offset, inout vec4 occlusion, inout vec4 total) {
    vec4 x = vec4(-0.5, 0.5, 0.5, -0.5) + offset.x;
    vec4 y = vec4(0.5, 0.5, -0.5, -0.5) + offset.y;
    vec4 weights = inversesqrt(x * x + y * y);

    vec4 near = ViewDistance(textureGather(u_DepthMap, st + offset * texel));
    // Each lane pairs texels on opposite sides of the centre.
    vec4 far = ViewDistance(textureGather(u_DepthMap, st - offset * texel)).zwxy;
    vec4 d1 = centre - near;
    vec4 d2 = centre - far;

    vec4 mask = step(vec4(0.0), d1 + d2) * step(d1, vec4(haloCutOff)) * step(d2, vec4(haloCutOff));
    vec4 dx = centre * x * u_zFar.x;
    vec4 dy = centre * y * u_zFar.y;
    vec4 lateral = dx * dx + dy * dy;
    vec4 cosAngle = (d1 * d2 - lateral) / (sqrt(d1 * d1 + lateral) * sqrt(d2 * d2 + lateral));

    total += weights;
    occlusion += weights * mask * (0.5 * cosAngle + 0.5);
}

void main() {
    vec2 texel = 1.0 / r_FBufSize;
    vec2 st = gl_FragCoord.st * texel;

    float depth = texture2D(u_DepthMap, st).r;
    if (depth >= 1.0)
        discard; // the sky
    float centre = ViewDistance(depth);
    float spread = max(1.0, 100.0 / centre);

    // The two offsets of each pair, a checkerboard apart.
    vec4 offsets[6];
    offsets[0] = vec4(0.5, 1.5, 1.5, -0.5);
    offsets[1] = vec4(0.5, 4.5, 3.5, 2.5);
    offsets[2] = vec4(4.5, -0.5, 2.5, -3.5);
    offsets[3] = vec4(0.5, 7.5, 3.5, 5.5);
    offsets[4] = vec4(6.5, 2.5, 7.5, -0.5);
    offsets[5] = vec4(5.5, -3.5, 2.5, -6.5);
    bool odd = mod(floor(gl_FragCoord.x) - floor(gl_FragCoord.y), 2.0) != 0.0;

    vec4 occlusion = vec4(0.0);
    vec4 total = vec4(0.0);
    for (int i = 0; i < 6; i++) {
        vec2 offset = odd ? offsets[i].xy : offsets[i].zw;
        Occlude(st, texel, centre, offset * spread, occlusion, total);
    }

    float sum = dot(total, vec4(1.0));
    float amount = sum > 0.0 ? dot(occlusion, vec4(1.0)) / sum : 0.0;
    outputColor = vec4(clamp(1.0 - amount, 0.0, 1.0));
}
