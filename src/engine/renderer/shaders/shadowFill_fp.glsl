// Stores how far the nearest caster is from the light, in the form that the shadowing mode reads back: a distance
// divided by the light's radius, or the window depth for the sun.

uniform sampler2D u_ColorMap;
uniform float u_AlphaThreshold;
uniform vec3 u_LightOrigin;
uniform float u_LightRadius;

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoord;
IN(smooth) vec4 var_Color;

DECLARE_OUTPUT(vec4)

// One- and two-channel maps are luminance-alpha textures where red-green ones are missing.
#if defined(HAVE_ARB_texture_rg)
#define FIRST_TWO(a, b) vec4(a, b, 0.0, 0.0)
#else
#define FIRST_TWO(a, b) vec4(b, 0.0, 0.0, a)
#endif

void main() {
    vec4 color = texture2D(u_ColorMap, var_TexCoord);
    if (abs(color.a + u_AlphaThreshold) <= 1.0)
        discard;

#if defined(LIGHT_DIRECTIONAL)
    float distance = gl_FragCoord.z;
#else
    float distance = length(var_Position - u_LightOrigin) / u_LightRadius;
#endif

    // Channels that the mode does not use are left at 0.
#if defined(VSM) && defined(VSM_CLAMP)
    outputColor = FIRST_TWO(0.5 * distance + 0.5, 0.5 * distance * distance + 0.5);
#elif defined(VSM)
    outputColor = FIRST_TWO(distance, distance * distance);
#elif defined(EVSM) && !defined(r_EVSMPostProcess)
    float warped = 2.0 * distance - 1.0;
    float positive = exp(r_EVSMExponents.x * warped);
    float negative = -exp(-r_EVSMExponents.y * warped);
    outputColor = vec4(positive, positive * positive, negative, negative * negative);
#elif defined(EVSM) || defined(ESM)
    outputColor = FIRST_TWO(distance, 0.0);
#else
    outputColor = vec4(0.0);
#endif
}
