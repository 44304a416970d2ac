// A portal's own stage: transparent at the viewer, and opaque from the portal's range on.

uniform sampler2D u_CurrentMap;
uniform float u_InversePortalRange;
uniform float u_InverseLightFactor;

IN(smooth) vec3 var_Position;
IN(smooth) vec2 var_TexCoord;
IN(smooth) vec4 var_Color;

DECLARE_OUTPUT(vec4)

void main() {
    vec4 color = texture2D(u_CurrentMap, var_TexCoord) * var_Color;
    color.rgb *= u_InverseLightFactor;
    color.a = clamp(length(var_Position) * u_InversePortalRange, 0.0, 1.0);
    outputColor = color;
}
