// Unlit stages, in 2D and in 3D.

#define GENERIC_GLSL

uniform sampler2D u_ColorMap;
uniform float u_AlphaThreshold;
uniform float u_InverseLightFactor;

IN(smooth) vec2 var_TexCoord;
IN(smooth) vec4 var_Color;

#if defined(USE_DEPTH_FADE)
uniform sampler2D u_DepthMap;
IN(smooth) vec2 var_FadePoint;
#endif

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

#if defined(USE_MATERIAL_SYSTEM)
    if (u_ShowTris) {
        outputColor = vec4(0.0, 0.0, 1.0, 1.0);
        return;
    }
#endif

    vec4 color = texture2D(u_ColorMap, var_TexCoord);
    if (abs(color.a + u_AlphaThreshold) <= 1.0)
        discard;

#if defined(USE_DEPTH_FADE)
    float drawnDepth = texture2D(u_DepthMap, gl_FragCoord.xy / r_FBufSize).r;
    float fadeDepth = 0.5 * var_FadePoint.x / var_FadePoint.y + 0.5;
    color.a *= smoothstep(gl_FragCoord.z, fadeDepth, drawnDepth);
#endif

    color *= var_Color;

#if defined(GENERIC_2D)
    gl_FragDepth = 0.0;
#elif defined(r_showVertexColors)
    color = vec4(0.0);
#elif defined(USE_MATERIAL_SYSTEM) && defined(r_showGlobalMaterials) && defined(USE_DEPTH_FADE)
    color.rgb = u_MaterialColour;
#elif defined(USE_MATERIAL_SYSTEM) && defined(r_showGlobalMaterials)
    color.rgb = u_MaterialColour * u_InverseLightFactor;
#else
    color.rgb *= u_InverseLightFactor;
#endif

    outputColor = color;
}
