// Glass that bends all colours alike. No program loads this pair.

uniform samplerCube u_ColorMapCube;
uniform float u_RefractionIndex;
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

    vec3 reflected = textureCube(u_ColorMapCube, reflect(incident, normal)).rgb;
    vec3 refracted = textureCube(u_ColorMapCube, refract(incident, normal, u_RefractionIndex)).rgb;

    float fresnel = u_FresnelBias + pow(1.0 - dot(incident, normal), u_FresnelPower) * u_FresnelScale;
    outputColor = vec4(mix(refracted, reflected, fresnel), 1.0);
}
