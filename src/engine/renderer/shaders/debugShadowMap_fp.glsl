// Shows in red the depth that a shadow map holds, as its shadowing mode stores it.

uniform sampler2D u_CurrentMap;

IN(smooth) vec2 var_TexCoord;

DECLARE_OUTPUT(vec4)

// One- and two-channel maps are luminance-alpha textures where red-green ones are missing.
#if defined(HAVE_ARB_texture_rg)
#define FIRST(texel) texel.r
#else
#define FIRST(texel) texel.a
#endif

void main() {
    vec4 texel = texture2D(u_CurrentMap, var_TexCoord);
#if defined(ESM) || defined(VSM)
    outputColor = vec4(FIRST(texel), 0.0, 0.0, 1.0);
#elif defined(EVSM) && defined(r_EVSMPostProcess)
    outputColor = vec4(texel.r, 0.0, 0.0, 1.0);
#elif defined(EVSM)
    // Blue holds the negative moment, -exp(-c * depth), whose logarithm is taken by magnitude.
    outputColor = vec4(log(abs(texel.b)), 0.0, 0.0, 1.0);
#else
    discard;
#endif
}
