// Seven binomial taps along x, spaced u_DeformMagnitude texels apart.

uniform sampler2D u_ColorMap;
uniform float u_DeformMagnitude;
uniform vec2 u_TexScale; // one texel of the target

DECLARE_OUTPUT(vec4)

vec4 Tap(vec2 st, float t) {
    return texture2D(u_ColorMap, st + t * vec2(1.0, 0.0) * u_TexScale * u_DeformMagnitude);
}

void main() {
    vec2 st = gl_FragCoord.st * u_TexScale;
    vec4 sum = Tap(st, -3.0) + Tap(st, 3.0);
    sum += 6.0 * (Tap(st, -2.0) + Tap(st, 2.0));
    sum += 15.0 * (Tap(st, -1.0) + Tap(st, 1.0));
    sum += 20.0 * Tap(st, 0.0);
    outputColor = sum / 64.0;
}
