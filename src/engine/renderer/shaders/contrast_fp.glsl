// The bright parts of the scene, at a quarter of its size: each texel averages four taps of the scene around the
// place that it covers, each tap brighter than the threshold rescaled to start at 0.

uniform sampler2D u_ColorMap;
uniform float u_InverseLightFactor;

DECLARE_OUTPUT(vec4)

const float threshold = 0.71;

vec4 Bright(in vec4 color) {
    float luminance = dot(vec4(0.2125, 0.7154, 0.0721, 0.0), color);
    return color * max(luminance - threshold, 0.0) * (1.0 / (1.0 - threshold));
}

vec4 Tap(in vec2 st, in vec2 texel, in float a, in float b) {
    return Bright(texture2D(u_ColorMap, st + vec2(a, b) * texel));
}

void main() {
    vec2 texel = 1.0 / r_FBufSize;
    vec2 st = gl_FragCoord.st * texel * 4.0;

    vec4 color = Tap(st, texel, -1.0, -1.0) + Tap(st, texel, -1.0, 1.0) + Tap(st, texel, 1.0, -1.0) +
                 Tap(st, texel, 1.0, 1.0);
    color *= 0.25;
    color.rgb *= u_InverseLightFactor;
    outputColor = color;
}
