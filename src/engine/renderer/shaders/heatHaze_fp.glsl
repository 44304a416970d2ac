// Shows the scene behind the surface, shifted by the surface's normal map, and never from beyond the screen's edge.

#define HEATHAZE_GLSL

#insert reliefMapping_fp

uniform sampler2D u_CurrentMap;
#if defined(USE_MATERIAL_SYSTEM)
uniform float u_DeformEnable;
#endif

IN(smooth) vec2 var_TexCoords;
IN(smooth) float var_Deform;

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

#if defined(r_normalMapping)
    vec3 normal = NormalInTangentSpace(var_TexCoords, u_NormalMap);
#else
    vec3 normal = NormalInTangentSpace(var_TexCoords);
#endif

    vec2 shift = normal.xy * var_Deform;
#if defined(USE_MATERIAL_SYSTEM)
    shift *= u_DeformEnable;
#endif
    vec2 st = clamp(gl_FragCoord.st / r_FBufSize + shift, 0.0, 1.0);
    outputColor = texture2D(u_CurrentMap, st);
}
