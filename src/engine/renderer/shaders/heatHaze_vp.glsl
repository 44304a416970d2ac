// A surface that shimmers the scene behind it. Besides its place, each vertex gets how far a unit of the normal map
// shifts the scene there: the projected size of a small offset at the vertex's depth, kept small near the viewer.

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

uniform mat4 u_ModelViewProjectionMatrix;
uniform mat4 u_ModelViewMatrixTranspose;
uniform mat4 u_ProjectionMatrixTranspose;
uniform mat4 u_TextureMatrix;
uniform float u_DeformMagnitude;
uniform float u_Time;

OUT(smooth) vec2 var_TexCoords;
OUT(smooth) float var_Deform;

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);

void main() {
    #insert material_vp

    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);
    DeformVertex(position, basis.normal, texCoord, color, u_Time);

    gl_Position = u_ModelViewProjectionMatrix * position;
    var_TexCoords = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).st;

    // The columns of the transposes are the rows of the matrices.
    float depth = dot(u_ModelViewMatrixTranspose[2], position);
    vec4 offset = vec4(1.0, 0.0, depth, 1.0);
    float across = dot(u_ProjectionMatrixTranspose[0], offset);
    float w = dot(u_ProjectionMatrixTranspose[3], offset);
    var_Deform = min(across * (1.0 / max(w, 1.0)), 0.02) * u_DeformMagnitude;
}
