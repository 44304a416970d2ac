// Shading of a surface by a light. Insert at file scope, before reliefMapping_fp.

#define COMPUTELIGHT_GLSL

#if defined(USE_DELUXE_MAPPING) || defined(USE_GRID_DELUXE_MAPPING) || defined(r_realtimeLighting)
#if defined(r_specularMapping) && !defined(USE_PHYSICAL_MAPPING)
// The width of the exponent's range, then its least value. The material map's alpha picks within the range.
uniform vec2 u_SpecularExponent;

vec3 computeSpecularity(vec3 lightColor, vec4 material, float NdotH) {
    float exponent = u_SpecularExponent.x * material.a + u_SpecularExponent.y;
    return lightColor * material.rgb * pow(NdotH, exponent) * r_SpecularScale;
}
#endif
#endif
