/*
 * Gives the renderer one global handle for each GLSL program. The pointers own nothing:
 * gl_shaderManager.programs owns the objects, and setup.cpp fills and clears the variables through
 * the pointer in each ProgramSpec. A restart destroys the programs and puts new ones in their
 * place, and so does a map load for those that depend on the map, so read the variable afresh and
 * keep no copy across those calls. Being inline, each variable is a single object shared by all
 * the source files that include this header.
 */
#pragma once

#include "engine/renderer/glsl/shader.h"

// Each program exists from the GLSL set-up to the GLSL shutdown, and only if the configuration calls for it (see
// catalogue.cpp). Its variable is null otherwise, and whatever would be drawn with it is not drawn.

inline GLShader* gl_generic2DShader = nullptr;
inline GLShader* gl_genericShader = nullptr;
// A program whose spec sets useMaterialSystem is created only while glConfig2.materialSystemInUse
// holds, so this can be null when the plain program above is not.
inline GLShader* gl_genericShaderMaterial = nullptr;
inline GLShader* gl_cullShader = nullptr;
inline GLShader* gl_depthReductionShader = nullptr;
inline GLShader* gl_clearSurfacesShader = nullptr;
inline GLShader* gl_processSurfacesShader = nullptr;
inline GLShader* gl_lightMappingShader = nullptr;
inline GLShader* gl_lightMappingShaderMaterial = nullptr;
inline GLShader* gl_forwardLightingShader_omniXYZ = nullptr;
inline GLShader* gl_forwardLightingShader_projXYZ = nullptr;
inline GLShader* gl_forwardLightingShader_directionalSun = nullptr;
inline GLShader* gl_shadowFillShader = nullptr;
inline GLShader* gl_reflectionShader = nullptr;
inline GLShader* gl_reflectionShaderMaterial = nullptr;
inline GLShader* gl_skyboxShader = nullptr;
inline GLShader* gl_skyboxShaderMaterial = nullptr;
inline GLShader* gl_fogGolva3Shader = nullptr;
inline GLShader* gl_fogGolva3ShaderMaterial = nullptr;
inline GLShader* gl_fogGlobalShader = nullptr;
inline GLShader* gl_heatHazeShader = nullptr;
inline GLShader* gl_heatHazeShaderMaterial = nullptr;
inline GLShader* gl_screenShader = nullptr;
inline GLShader* gl_screenShaderMaterial = nullptr;
inline GLShader* gl_portalShader = nullptr;
inline GLShader* gl_contrastShader = nullptr;
inline GLShader* gl_cameraEffectsShader = nullptr;
inline GLShader* gl_blurXShader = nullptr;
inline GLShader* gl_blurYShader = nullptr;
inline GLShader* gl_debugShadowMapShader = nullptr;
inline GLShader* gl_liquidShader = nullptr;
inline GLShader* gl_liquidShaderMaterial = nullptr;
inline GLShader* gl_motionblurShader = nullptr;
inline GLShader* gl_ssaoShader = nullptr;
inline GLShader* gl_depthtile1Shader = nullptr;
inline GLShader* gl_depthtile2Shader = nullptr;
inline GLShader* gl_lighttileShader = nullptr;
inline GLShader* gl_fxaaShader = nullptr;
