// A quad over the screen, or a surface that shows a screen-sized image, tinted by the vertex colour.

IN vec3 attr_Position;
IN vec4 attr_Color;

uniform mat4 u_ModelViewProjectionMatrix;

OUT(smooth) vec4 var_Color;

void main() {
    #insert material_vp

    gl_Position = u_ModelViewProjectionMatrix * vec4(attr_Position, 1.0);
    var_Color = attr_Color;
}
