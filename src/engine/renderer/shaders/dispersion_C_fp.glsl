// Glass that bends each colour by its own ratio. No program loads this pair.

uniform samplerCube u_ColorMap;
uniform vec3 u_EtaRatio;
uniform vec3 u_ViewOrigin;
uniform float u_FresnelPower;
uniform float u_FresnelScale;
uniform float u_FresnelBias;

IN(smooth) vec3 var_Position;
IN(smooth) vec3 var_Normal;

DECLARE_OUTPUT(vec4)

void main() {
    vec3 incident = normalize(var_Position - u_ViewOrigin);
    vec3 normal = normalize(var_Normal);

    vec3 reflected = textureCube(u_ColorMap, reflect(incident, normal)).rgb;
    vec3 refracted;
    for (int i = 0; i < 3; i++)
        refracted[i] = textureCube(u_ColorMap, refract(incident, normal, u_EtaRatio[i]))[i];

    float fresnel = u_FresnelBias + pow(1.0 - dot(incident, normal), u_FresnelPower) * u_FresnelScale;
    outputColor = vec4(mix(refracted, reflected, fresnel), 1.0);
}
