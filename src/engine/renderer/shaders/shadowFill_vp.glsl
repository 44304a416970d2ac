// The casters of one light, drawn into one of its shadow maps.

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

uniform mat4 u_TextureMatrix;
uniform mat4 u_ModelMatrix;
uniform mat4 u_ModelViewProjectionMatrix;
uniform vec4 u_Color;
uniform float u_Time;

OUT(smooth) vec3 var_Position;
OUT(smooth) vec2 var_TexCoord;
OUT(smooth) vec4 var_Color;

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);

void main() {
    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);
    DeformVertex(position, basis.normal, texCoord, color, u_Time);

    gl_Position = u_ModelViewProjectionMatrix * position;

#if defined(LIGHT_DIRECTIONAL)
    var_Position = gl_Position.xyz / gl_Position.w;
#else
    var_Position = (u_ModelMatrix * position).xyz;
#endif

    var_TexCoord = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).st;
    var_Color = u_Color;
}
