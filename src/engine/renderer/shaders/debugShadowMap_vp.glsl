// A square of the screen that shows a shadow map.

IN vec3 attr_Position;
IN vec4 attr_TexCoord0;

uniform mat4 u_ModelViewProjectionMatrix;

OUT(smooth) vec2 var_TexCoord;

void main() {
    gl_Position = u_ModelViewProjectionMatrix * vec4(attr_Position, 1.0);
    var_TexCoord = attr_TexCoord0.st;
}
