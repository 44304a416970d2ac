// The first reduction of the depth buffer for the light tiles: one fragment for each block of 4 by 4 pixels.

IN vec3 attr_Position;

uniform mat4 u_ModelViewProjectionMatrix;
uniform vec3 u_zFar; // the far distance in z

// Turns a depth-buffer value d into a view distance: x / (y * d - z).
OUT(flat) vec3 unprojectionParams;

void main() {
    gl_Position = u_ModelViewProjectionMatrix * vec4(attr_Position, 1.0);
    float far = u_zFar.z;
    unprojectionParams = vec3(-r_zNear * far, 2.0 * (far - r_zNear), 2.0 * far - r_zNear);
}
