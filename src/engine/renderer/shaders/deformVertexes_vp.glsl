// Linked into every program that has a vertex stage. The engine puts a definition of DEFORM_STEPS in front of this
// text: a chain of the step macros below. No engine constant is defined here.

float waveSin(float x) {
    return sin(radians(360.0 * x));
}

float waveSquare(float x) {
    return sign(waveSin(x));
}

float waveTriangle(float x) {
    return 1.0 - abs(4.0 * fract(x + 0.25) - 2.0);
}

float waveSawtooth(float x) {
    return fract(x);
}

// The steps talk through one register: work.xyz holds a vector, work.w the value of a wave.

#define DSTEP_LOAD_POS(X, Y, Z) work.xyz = pos.xyz * vec3(X, Y, Z);
#define DSTEP_LOAD_NORM(X, Y, Z) work.xyz = normal * vec3(X, Y, Z);
#define DSTEP_LOAD_COLOR(X, Y, Z) work.xyz = color.rgb * vec3(X, Y, Z);
#define DSTEP_LOAD_TC(X, Y, Z) work.xyz = vec3(st, 1.0) * vec3(X, Y, Z);
#define DSTEP_LOAD_VEC(X, Y, Z) work.xyz = vec3(X, Y, Z);

#define PUSH(BASE, AMPLITUDE) (((BASE) + (AMPLITUDE) * work.w) * work.xyz)
#define DSTEP_MODIFY_POS(X, Y, Z) pos.xyz += PUSH(X, Y);
#define DSTEP_MODIFY_NORM(X, Y, Z) normal = normalize(normal + PUSH(X, Y));
#define DSTEP_MODIFY_COLOR(X, Y, Z) color.rgb += PUSH(X, Y);

#define CYCLES(PHASE, SPREAD, FREQUENCY) ((PHASE) + (SPREAD) * (work.x + work.y + work.z) + (FREQUENCY) * time)
#define DSTEP_SIN(X, Y, Z) work.w = waveSin(CYCLES(X, Y, Z));
#define DSTEP_SQUARE(X, Y, Z) work.w = waveSquare(CYCLES(X, Y, Z));
#define DSTEP_TRIANGLE(X, Y, Z) work.w = waveTriangle(CYCLES(X, Y, Z));
#define DSTEP_SAWTOOTH(X, Y, Z) work.w = waveSawtooth(CYCLES(X, Y, Z));
#define DSTEP_INV_SAWTOOTH(X, Y, Z) work.w = 1.0 - waveSawtooth(CYCLES(X, Y, Z));
#define DSTEP_NOISE(X, Y, Z) work = noise4(vec4((Y) * work.xyz, (Z) * time));
#define DSTEP_ROTGROW(X, Y, Z) work.w = work.z > (X) * time ? 0.0 : 0.5 * sin((Y) * atan(pos.y, pos.x) + (Z) * time) + 0.5;

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time) {
    vec4 work = vec4(0.0);
    DEFORM_STEPS
}
