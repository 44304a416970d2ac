// A portal's own stage, which fades in with the distance from the viewer.

IN vec3 attr_Position;
IN vec4 attr_Color;
IN vec4 attr_TexCoord0;

uniform mat4 u_ModelViewMatrix;
uniform mat4 u_ModelViewProjectionMatrix;

OUT(smooth) vec3 var_Position; // in the viewer's space
OUT(smooth) vec2 var_TexCoord;
OUT(smooth) vec4 var_Color;

void main() {
    vec4 position = vec4(attr_Position, 1.0);
    gl_Position = u_ModelViewProjectionMatrix * position;
    var_Position = (u_ModelViewMatrix * position).xyz;
    var_TexCoord = attr_TexCoord0.xy;
    var_Color = attr_Color;
}
