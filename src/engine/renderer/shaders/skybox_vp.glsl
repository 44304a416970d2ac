// The sky: the outer box and the cloud layers, around the viewer.

IN vec3 attr_Position;

uniform mat4 u_ModelViewProjectionMatrix;

OUT(smooth) vec3 var_Position; // the direction of the sky, seen from the viewer

void main() {
    #insert material_vp

    gl_Position = u_ModelViewProjectionMatrix * vec4(attr_Position, 1.0);
    var_Position = attr_Position;
}
