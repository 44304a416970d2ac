// Shows an image at each pixel's own place on the screen, tinted by the vertex colour.

#define SCREEN_GLSL

uniform sampler2D u_CurrentMap;

IN(smooth) vec4 var_Color;

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

    vec2 st = gl_FragCoord.st / r_FBufSize;
    outputColor = texture2D(u_CurrentMap, st) * var_Color;
}
