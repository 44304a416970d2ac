// Fog over the surfaces in a fog volume.

#define FOGGOLVA3_GLSL

uniform sampler2D u_ColorMap;
uniform float u_InverseLightFactor;

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoords;
IN(smooth) vec4 var_Color;

DECLARE_OUTPUT(vec4)

void main() {
    #insert material_fp

    vec4 color = texture2D(u_ColorMap, var_TexCoords) * var_Color;
    color.rgb *= u_InverseLightFactor;
    outputColor = color;
}
