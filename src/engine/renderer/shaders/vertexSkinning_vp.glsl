// VertexFetch for vertices that follow up to four bones. Insert after vertexSimple_vp.

#if defined(USE_VERTEX_SKINNING)

IN vec3 attr_Position;
IN vec2 attr_TexCoord0;
IN vec4 attr_Color;
IN vec4 attr_QTangent;
IN vec4 attr_BoneFactors; // each 256 * weight + bone, both bytes

// Two entries a bone: its rotation, then its translation with its scale in w.
uniform vec4 u_Bones[2 * MAX_GLSL_BONES];

void VertexFetch(out vec4 position, out localBasis basis, out vec4 color, out vec2 texCoord, out vec2 lmCoord) {
    vec4 whole = floor(attr_BoneFactors / 256.0);
    ivec4 slots = ivec4((attr_BoneFactors / 256.0 - whole) * 512.0);
    vec4 weights = whole / 255.0;

    localBasis rest;
    QTangentToLocalBasis(attr_QTangent, rest);

    position = vec4(0.0, 0.0, 0.0, 1.0);
    basis = localBasis(vec3(0.0), vec3(0.0), vec3(0.0));
    for (int i = 0; i < 4; i++) {
        vec4 rotation = u_Bones[slots[i]];
        vec4 placement = u_Bones[slots[i] + 1];
        position.xyz += weights[i] * (QuatTransVec(rotation, attr_Position) * placement.w + placement.xyz);
        basis.normal += weights[i] * QuatTransVec(rotation, rest.normal);
        basis.tangent += weights[i] * QuatTransVec(rotation, rest.tangent);
        basis.binormal += weights[i] * QuatTransVec(rotation, rest.binormal);
    }
    basis = localBasis(normalize(basis.normal), normalize(basis.tangent), normalize(basis.binormal));

    color = attr_Color;
    texCoord = attr_TexCoord0;
    lmCoord = attr_TexCoord0;
}

#endif
