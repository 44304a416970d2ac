// The camera's effects: the map's light factor, colour grading through four weighted tables, then gamma.

uniform sampler2D u_CurrentMap;
#if defined(r_colorGrading)
uniform sampler3D u_ColorMap3D;
#endif
uniform vec4 u_ColorModulate; // the weights of the four grading tables
uniform float u_LightFactor;
uniform float u_InverseGamma;

IN(smooth) vec2 var_TexCoord;

DECLARE_OUTPUT(vec4)

void main() {
    vec2 st = gl_FragCoord.st / r_FBufSize;
    vec4 color = texture2D(u_CurrentMap, st);
    color.rgb *= u_LightFactor;
    color = clamp(color, 0.0, 1.0);

#if defined(r_colorGrading)
    // The tables are stacked along the volume's depth, a quarter each.
    vec3 coords = color.rgb * (15.0 / 16.0) + 0.5 / 16.0;
    coords.z *= 0.25;
    color.rgb = u_ColorModulate.x * texture3D(u_ColorMap3D, coords).rgb;
    color.rgb += u_ColorModulate.y * texture3D(u_ColorMap3D, coords + vec3(0.0, 0.0, 0.25)).rgb;
    color.rgb += u_ColorModulate.z * texture3D(u_ColorMap3D, coords + vec3(0.0, 0.0, 0.5)).rgb;
    color.rgb += u_ColorModulate.w * texture3D(u_ColorMap3D, coords + vec3(0.0, 0.0, 0.75)).rgb;
#endif

    color.rgb = pow(color.rgb, vec3(u_InverseGamma));
    outputColor = color;
}
