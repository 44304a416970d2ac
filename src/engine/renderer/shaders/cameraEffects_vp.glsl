// The camera's effects, as one pass over the screen on the way to the window.

IN vec3 attr_Position;
IN vec4 attr_TexCoord0;

uniform mat4 u_ModelViewProjectionMatrix;
uniform mat4 u_TextureMatrix;

OUT(smooth) vec2 var_TexCoord;

void main() {
    gl_Position = u_ModelViewProjectionMatrix * vec4(attr_Position, 1.0);
    var_TexCoord = (u_TextureMatrix * vec4(attr_TexCoord0.st, 0.0, 1.0)).st;
}
