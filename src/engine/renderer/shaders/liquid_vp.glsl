// A water-like surface: its place in the world and its tangent frame, from the packed tangent quaternion.

#insert vertexSimple_vp

uniform mat4 u_ModelViewProjectionMatrix;
uniform mat4 u_ModelMatrix;
uniform mat4 u_TextureMatrix;

OUT(smooth) vec3 var_Position;
OUT(smooth) vec2 var_TexCoords;
OUT(smooth) vec3 var_Tangent;
OUT(smooth) vec3 var_Binormal;
OUT(smooth) vec3 var_Normal;

void main() {
    #insert material_vp

    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);

    gl_Position = u_ModelViewProjectionMatrix * position;
    var_Position = (u_ModelMatrix * position).xyz;
    var_TexCoords = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).st;
    var_Tangent = (u_ModelMatrix * vec4(basis.tangent, 0.0)).xyz;
    var_Binormal = (u_ModelMatrix * vec4(basis.binormal, 0.0)).xyz;
    var_Normal = (u_ModelMatrix * vec4(basis.normal, 0.0)).xyz;
}
