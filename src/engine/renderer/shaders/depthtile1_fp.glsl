// Each fragment covers a block of 4 by 4 pixels and writes the largest, the least and the average view distance of its
// block with their standard deviation. Sky, at depth 1, counts only for the least.

uniform sampler2D u_DepthMap;

IN(flat) vec3 unprojectionParams;

DECLARE_OUTPUT(vec4)

const float SKY_DISTANCE = 99999.0;

vec4 ViewDistance(vec4 depth) {
    return unprojectionParams.x / (unprojectionParams.y * depth - unprojectionParams.z);
}

// The 16 depths of the block, as four quads.
void FetchBlock(vec2 centre, vec2 texel, out vec4 depths[4]) {
#if defined(HAVE_ARB_texture_gather)
    depths[0] = textureGather(u_DepthMap, centre + vec2(-1.0, -1.0) * texel);
    depths[1] = textureGather(u_DepthMap, centre + vec2(-1.0, 1.0) * texel);
    depths[2] = textureGather(u_DepthMap, centre + vec2(1.0, 1.0) * texel);
    depths[3] = textureGather(u_DepthMap, centre + vec2(1.0, -1.0) * texel);
#else
    for (int i = 0; i < 4; i++) {
        vec2 quad = centre + vec2(i < 2 ? -1.0 : 1.0, i == 0 || i == 3 ? -1.0 : 1.0) * texel;
        depths[i] = vec4(texture2D(u_DepthMap, quad + vec2(-0.5, 0.5) * texel).r,
                         texture2D(u_DepthMap, quad + vec2(0.5, 0.5) * texel).r,
                         texture2D(u_DepthMap, quad + vec2(0.5, -0.5) * texel).r,
                         texture2D(u_DepthMap, quad + vec2(-0.5, -0.5) * texel).r);
    }
#endif
}

void main() {
    vec2 texel = 1.0 / r_FBufSize;
    vec4 depths[4];
    FetchBlock(gl_FragCoord.xy * 4.0 * texel, texel, depths);

    vec4 distances[4];
    vec4 solid[4]; // 1 where the depth is not sky
    float samples = 0.0;
    float least = SKY_DISTANCE;
    float largest = 0.0;
    float sum = 0.0;
    for (int i = 0; i < 4; i++) {
        distances[i] = ViewDistance(depths[i]);
        solid[i] = vec4(notEqual(depths[i], vec4(1.0)));
        samples += dot(solid[i], vec4(1.0));
        vec4 quad = distances[i];
        least = min(least, min(min(quad.x, quad.y), min(quad.z, quad.w)));
        quad *= solid[i];
        largest = max(largest, max(max(quad.x, quad.y), max(quad.z, quad.w)));
        sum += dot(quad, vec4(1.0));
    }

    if (samples == 0.0) {
        outputColor = vec4(SKY_DISTANCE, SKY_DISTANCE, SKY_DISTANCE, 0.0);
        return;
    }

    float average = sum / samples;
    float squares = 0.0;
    for (int i = 0; i < 4; i++) {
        vec4 deviation = (distances[i] - average) * solid[i];
        squares += dot(deviation, deviation);
    }
    outputColor = vec4(largest, least, average, sqrt(squares / samples));
}
