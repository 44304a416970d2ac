// Stages that reflect the cube map of a reflection probe.

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

uniform mat4 u_TextureMatrix;
uniform mat4 u_ModelMatrix;
uniform mat4 u_ModelViewProjectionMatrix;
uniform vec3 u_CameraPosition;
uniform float u_Time;

OUT(smooth) vec3 var_Position; // world space
OUT(smooth) vec2 var_TexCoords;
OUT(smooth) vec3 var_Tangent;
OUT(smooth) vec3 var_Binormal;
OUT(smooth) vec3 var_Normal;

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);

void main() {
    #insert material_vp

    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);
    DeformVertex(position, basis.normal, texCoord, color, u_Time);

    gl_Position = u_ModelViewProjectionMatrix * position;

#if defined(r_showCubeProbes)
    // The probes are shown around the camera.
    var_Position = (u_ModelMatrix * (position - vec4(u_CameraPosition, 0.0))).xyz;
#else
    var_Position = (u_ModelMatrix * position).xyz;
#endif

    var_Tangent = (u_ModelMatrix * vec4(basis.tangent, 0.0)).xyz;
    var_Binormal = (u_ModelMatrix * vec4(basis.binormal, 0.0)).xyz;
    var_Normal = (u_ModelMatrix * vec4(basis.normal, 0.0)).xyz;
    var_TexCoords = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).st;
}
