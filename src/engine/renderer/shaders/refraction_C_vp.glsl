// World-space position and normal for refraction_C_fp. No program loads this pair.

IN vec3 attr_Position;
IN vec3 attr_Normal;

#if defined(r_vertexSkinning)
IN vec4 attr_BoneIndexes;
IN vec4 attr_BoneWeights;
uniform int u_VertexSkinning;
uniform mat4 u_BoneMatrix[MAX_GLSL_BONES];
#endif

uniform mat4 u_ModelMatrix;
uniform mat4 u_ModelViewProjectionMatrix;

OUT(smooth) vec3 var_Position;
OUT(smooth) vec3 var_Normal;

void main() {
    mat4 skin = mat4(1.0);
#if defined(r_vertexSkinning)
    if (u_VertexSkinning != 0) {
        skin = mat4(0.0);
        for (int i = 0; i < 4; i++)
            skin += attr_BoneWeights[i] * u_BoneMatrix[int(attr_BoneIndexes[i])];
    }
#endif

    vec4 position = skin * vec4(attr_Position, 1.0);
    gl_Position = u_ModelViewProjectionMatrix * position;
    var_Position = (u_ModelMatrix * position).xyz;
    var_Normal = (u_ModelMatrix * skin * vec4(attr_Normal, 0.0)).xyz;
}
