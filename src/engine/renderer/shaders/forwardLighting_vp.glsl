// One dynamic light on a surface: a point light, a projected light (LIGHT_PROJ) or the sun (LIGHT_DIRECTIONAL).

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

uniform mat4 u_TextureMatrix;
uniform mat4 u_LightAttenuationMatrix;
uniform mat4 u_ModelMatrix;
uniform mat4 u_ModelViewProjectionMatrix;
uniform vec4 u_ColorModulate;
uniform vec4 u_Color;
uniform float u_Time;

OUT(smooth) vec3 var_Position;
OUT(smooth) vec2 var_TexCoord;
OUT(smooth) vec4 var_TexAttenuation;
OUT(smooth) vec4 var_Color;
OUT(smooth) vec3 var_Tangent;
OUT(smooth) vec3 var_Binormal;
OUT(smooth) vec3 var_Normal;

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);

void main() {
    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);
    color = color * u_ColorModulate + u_Color;
    DeformVertex(position, basis.normal, texCoord, color, u_Time);

    gl_Position = u_ModelViewProjectionMatrix * position;
    var_Position = (u_ModelMatrix * position).xyz;
    mat3 toWorld = mat3(u_ModelMatrix);
    var_Tangent = toWorld * basis.tangent;
    var_Binormal = toWorld * basis.binormal;
    var_Normal = toWorld * basis.normal;

    var_TexAttenuation = u_LightAttenuationMatrix * position;
    var_TexCoord = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).st;
    var_Color = color;
}
