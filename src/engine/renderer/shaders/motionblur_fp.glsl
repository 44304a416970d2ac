// Blurs the scene along the camera's motion: six taps on the way from the pixel to where the motion takes it, each
// weighing half the one before. The sky stays sharp.

uniform sampler2D u_ColorMap;
uniform sampler2D u_DepthMap;
uniform vec3 u_blurVec;

DECLARE_OUTPUT(vec4)

void main() {
    vec2 st = gl_FragCoord.st / r_FBufSize;
    float depth = texture2D(u_DepthMap, st).r;
    if (depth >= 1.0) {
        outputColor = texture2D(u_ColorMap, st);
        return;
    }

    depth /= 1.0 - depth;
    vec3 start = vec3(st * 2.0 - 1.0, 1.0) * depth;
    vec3 end = start + u_blurVec;

    vec4 sum = vec4(0.0);
    float weight = 1.0;
    for (int i = 0; i < 6; i++) {
        vec3 place = mix(start, end, 0.1 * float(i));
        place /= place.z;
        sum += weight * texture2D(u_ColorMap, 0.5 * place.xy + 0.5);
        weight *= 0.5;
    }
    outputColor = sum / 1.96875; // the sum of the weights
}
